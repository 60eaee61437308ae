/*
 * Defines the column layout of every list in the customer history and fills some of them. The
 * conditional and return lists are filled from back-office list calls, and the registration lists
 * from the person's record. The footer figures are summed from the filled tables. Each table of
 * ListasHistorico gets its columns from one static layout in the constructor, and campos maps a
 * table back to that layout by its address. Footer sums go through the checked fixed-point
 * helpers; once a value or a partial sum no longer fits, the sum is empty and FiguraDoRodape shows
 * "Valor Invalido".
 */
#include "accounts/historico_cliente.h"

#include <cmath>
#include <stdexcept>

#include "accounts/untPendencias.h"
#include "accounts/untPessoaAPI.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/format/money.h"
#include "platform/text/ascii.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/hosts.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/screen_cursor.h"

namespace pdv::accounts {

namespace json = platform::json;
using platform::table::FieldType;
using platform::table::Table;

namespace {

using namespace platform::table::abreviacoes;

// Columns of the sales list, in the order they are defined; the entries given only a name and type
// (nome, fantasia) carry no caption.
const std::vector<platform::table::CampoLista> kVendas = {
    {"id", I, "ID"},
    {"data_emissao", DT, "Data Emissão", 0, DATA},
    {"documento", S, "Documento"},
    {"n_prazo", S, "Prazo"},
    {"status", S, "Status"},
    {"n_vendedor", S, "Vendedor"},
    {"total_nota", F, "Total Venda", 0, DIN},
    {"n_unidade", S, "Unidade"},
    {"abreviacao", S, "Tipo"},
    {"docfiscal", B, "#"},
    {"nome", S},
    {"fantasia", S},
};

// Columns of the conditional sales list. It is filled from the back office's conditional list
// reply by ListarCondicionaisCliente.
const std::vector<platform::table::CampoLista> kCondicionais = {
    {"data_emissao", DT, "Emissão", 0, DATA},
    {"id", I, "Documento"},
    {"vend_nome", S, "Vendedor"},
    {"total_pendente", M, "Pendente", 0, DIN},
    {"total_vendido", M, "Vendido", 0, DIN},
    {"n_operacao", S, "Operação"},
    {"status", S, "Status"},
    {"data_conclusao", DT, "Conclusão"},
    {"nomeresumido", S, "Unidade"},
    {"cli_nome", S},
    {"dataatualizacao", DT},
    {"old_id", I},
    {"n_operador", S},
};

// Columns of the returns list, filled from the "resultado" array of the returns reply by
// ListarDevolucoesCliente.
const std::vector<platform::table::CampoLista> kDevolucoes = {
    {"data_emissao", DT, "Emissão", 0, DATA},
    {"id", I, "Documento"},
    {"n_empresa_venda", S, "Unidade Venda"},
    {"n_empresa_devolucao", S, "Unidade Devolução"},
    {"n_vendedor", S, "Vendedor"},
    {"total_devolucao", M, "Valor", 0, DIN},
    {"n_cliente", S},
    {"n_operador", S},
};

// This layout is also what CamposPendencias returns, so the history's pending list and the
// crediário's instalment table share it; a column added here appears in both.
const std::vector<platform::table::CampoLista> kPendentes = {
    {"financeiro_id", I, "ID"},
    {"documento", S, "Documento"},
    {"parcela", S, "Parcela"},
    {"vencimento", D, "Vencimento"},
    {"valor_pagar", M, "T. Pagar", 0, DIN},
    {"valor_pago", M, "T. Pago", 0, DIN},
    {"valor_pendente", M, "T. Pendente", 0, DIN},
    {"n_unidade", S, "Unidade"},
    {"competencia", S},
    {"data_juros", DT},
    {"juros_modelo", S},
    {"juros", M},
    {"multa", M},
    {"desconto_data_limite", D},
    {"desconto", M},
    // The back office sends the days after which the fine applies as a number.
    {"multa_apos", F},
    {"valor", M},
    {"origem", S},
    {"origem_id", I},
    {"dias_atraso", I},
    {"valor_original", M},
    {"n_meio_pagamento", S},
    {"n_pessoa", S},
    {"valor_multa", M},
    {"valor_juros", M},
    {"valor_desconto", M},
    {"dispensa_juros", B},
    {"juros_diario", M},
    {"pessoa_id", I},
    {"jurosDispensado", F},
    {"multaDispensada", F},
};

// Settled instalments: the amounts here are F columns, where the pending list above uses M.
const std::vector<platform::table::CampoLista> kQuitados = {
    {"vencimento", DT, "Vencimento"},
    {"pagamento", DT, "Pagamento"},
    {"documento", S, "Documento"},
    {"valor_original", F, "Original", 0, DIN},
    {"valor_pagar", F, "Pagar", 0, DIN},
    {"valor_pago", F, "Pago", 0, DIN},
    {"valor_pendente", F, "Pendente", 0, DIN},
    {"dias_atraso", I, "D. Atraso"},
    {"operacao", S, "Operação"},
    {"n_empresa_origem", S, "Venda"},
    {"n_empresa_destino", S, "Local Pagto"},
    {"valor", F},
    {"financeiro_id", I},
    {"baixa_id", I},
    {"valor_desconto", F},
    {"valor_multa", F},
    {"n_conta_corrente", S},
};

const std::vector<platform::table::CampoLista> kOrcamentos = {
    {"orcamento_ganho", B, "Ganho"},
    {"id", I, "Venda ID"},
    {"data_emissao", DT, "Data", 0, DATA},
    {"orcamento_validade", DT, "Validade"},
    {"documento", S, "Documento"},
    {"abreviacao", S, "Tipo"},
    {"status", S, "Status"},
    {"total_nota", F, "Valor", 0, DIN},
    {"n_vendedor", S, "Vendedor"},
    {"n_prazo", S, "Condição"},
    {"n_unidade", S, "Unidade"},
    {"nome", S},
    {"fantasia", S},
};

// Vouchers. The status column arrives as one-letter codes that ClassificarVales rewrites in place.
const std::vector<platform::table::CampoLista> kVales = {
    {"dataemissao", DT, "Emissão", 0, DATA},
    {"id", I, "Documento"},
    {"referente", S, "Referente"},
    {"origem", S, "Origem"},
    {"destino", S, "Destino"},
    {"n_unidade", S, "Unidade"},
    {"status", S, "Status"},
    {"valor", F, "Valor", 0, DIN},
    {"origem_id", I},
    {"destino_id", I},
};

// The registration lists below (addresses, phones, e-mails, classifications) are filled by
// PreencherCadastro from the person record, member by member under these same names.
const std::vector<platform::table::CampoLista> kEnderecos = {
    {"principal", B, "Principal"},
    {"tipo", S, "Tipo"},
    {"endereco", S, "Endereço"},
    {"numero", S, "Numero"},
    {"complemento", S, "Complemento"},
    {"bairro", S, "Bairro"},
    {"cidade", S, "Cidade"},
    {"uf", S, "UF"},
    {"cep", S, "Cep"},
};
const std::vector<platform::table::CampoLista> kFones = {
    {"tipo", S, "Tipo"},
    {"fone", S, "Fone"},
    {"contato", S, "Contato"},
    {"id", I},
};
const std::vector<platform::table::CampoLista> kEmails = {{"id", I, "ID"}, {"email", S, "E-Mail"}};
const std::vector<platform::table::CampoLista> kClassificacoes = {{"id", I, "ID"},
                                                                  {"descricao", S, "Descrição"}};

// A missing or null member reads as an empty string rather than going through asString.
std::string texto(json::Object& o, const char* nome) {
    const json::Value* v = o.find(nome);
    return v && !v->isNull() ? v->asString() : std::string();
}

}  // namespace

// Returns a reference to the static layout, which stays valid for the whole run.
const std::vector<platform::table::CampoLista>& CamposPendencias() {
    return kPendentes;
}

// Each instance defines the columns of its own tables; they stay empty until one of the fillers
// below runs.
ListasHistorico::ListasHistorico() {
    platform::table::DefinirColunas(vendas, kVendas);
    platform::table::DefinirColunas(condicionais, kCondicionais);
    platform::table::DefinirColunas(devolucoes, kDevolucoes);
    platform::table::DefinirColunas(pendentes, kPendentes);
    platform::table::DefinirColunas(quitados, kQuitados);
    platform::table::DefinirColunas(orcamentos, kOrcamentos);
    platform::table::DefinirColunas(vales, kVales);
    platform::table::DefinirColunas(enderecos, kEnderecos);
    platform::table::DefinirColunas(fones, kFones);
    platform::table::DefinirColunas(emails, kEmails);
    platform::table::DefinirColunas(classificacoes, kClassificacoes);
}

// The lookup compares addresses, so only this instance's own members match; a copy of a table or
// another instance's table throws invalid_argument.
const std::vector<platform::table::CampoLista>& ListasHistorico::campos(const Table& lista) const {
    const std::pair<const Table*, const std::vector<platform::table::CampoLista>*> todas[] = {
        {&vendas, &kVendas},
        {&condicionais, &kCondicionais},
        {&devolucoes, &kDevolucoes},
        {&pendentes, &kPendentes},
        {&quitados, &kQuitados},
        {&orcamentos, &kOrcamentos},
        {&vales, &kVales},
        {&enderecos, &kEnderecos},
        {&fones, &kFones},
        {&emails, &kEmails},
        {&classificacoes, &kClassificacoes},
    };
    for (const auto& [t, c] : todas)
        if (t == &lista) return *c;
    throw std::invalid_argument("lista desconhecida do histórico");
}

bool ListarCondicionaisCliente(Table& condicionais, const std::string& produto, int64_t clienteId,
                               const QDate& inicio, const startup::WaitFor& waitFor) {
    json::Object corpo;
    corpo.put("nome_cliente", "");
    corpo.put("nome_vendedor", "");
    corpo.put("tipo_operacao", json::Array{2, 1});
    corpo.put("status", json::Array{});
    corpo.put("emissao_inicial", platform::format::formatDateTime("yyyy-mm-dd", inicio));
    corpo.put("referencia", "");
    corpo.put("n_produto", produto);
    // The history asks with the list-length code 500, which gives the default of 75 rows.
    corpo.put("length", startup::QuantidadeRegistros(500));
    corpo.put("cliente_id", std::to_string(clienteId));
    // The table is cleared before the request, so a failed request leaves it empty rather than
    // showing the previous customer's rows.
    condicionais.clear();

    startup::BusyCursor ampulheta;
    startup::TRequisicao r;
    const bool ok = startup::chamarApi(r, {"post", "sales/conditional/list", "", corpo.toJson()}, waitFor);
    if (!ok) {
        platform::dialogs::error(r.failureText("#003 Verifique sua conexão com internet: "));
        return false;
    }
    // Here the rows come from the whole reply as a dataset; the returns list below reads only the
    // reply's "resultado" array.
    return CarregarLinhas(condicionais, [&] { r.CarregarDataSet(condicionais); });
}

bool ListarDevolucoesCliente(Table& devolucoes, int64_t clienteId, const QDate& inicio,
                             const startup::WaitFor& waitFor) {
    json::Object corpo;
    corpo.put("ativo", true);
    // A clienteId of 0 or less leaves cliente_id out of the body entirely.
    if (clienteId > 0) corpo.put("cliente_id", std::to_string(clienteId));
    corpo.put("emissao_inicial", platform::format::formatDateTime("yyyy-mm-dd", inicio));
    corpo.put("n_cliente", "");
    devolucoes.clear();

    startup::BusyCursor ampulheta;
    startup::TRequisicao r;
    const bool ok = startup::chamarApi(
        r, {"post", "vendas/devolucao", "listar", corpo.toJson(), startup::HostApiV1}, waitFor);
    if (!ok) {
        platform::dialogs::error(r.failureText("#010 Verifique sua conexão com internet: "));
        return false;
    }
    return CarregarLinhas(devolucoes, [&] { devolucoes.loadJson(r.RespostaJson.arr("resultado")); });
}

std::optional<json::Object> ConsultarPessoa(int64_t pessoaId, const startup::WaitFor& waitFor) {
    startup::BusyCursor ampulheta;
    TPessoaAPI pessoa;
    // The id goes as text. On success, the person's JSON is moved out of the request object;
    // otherwise nothing is returned.
    if (!pessoa.Consultar(std::to_string(pessoaId), false, waitFor)) return std::nullopt;
    return std::move(pessoa.Json);
}

CadastroCliente PreencherCadastro(json::Object& registro, ListasHistorico& listas) {
    CadastroCliente c;
    c.razao = texto(registro, "nome");
    c.fantasia = texto(registro, "fantasia");
    c.apelido = texto(registro, "apelido");
    c.cpfCnpj = texto(registro, "cpf_cnpj");
    c.rgIe = texto(registro, "rg_ie");
    c.cnh = texto(registro, "cnh");
    c.produtorRural = texto(registro, "produtor_rural");
    c.nomeMae = texto(registro, "nome_mae");
    c.observacao = texto(registro, "obs");
    // A missing or unparseable birth date leaves nascimento as default-built; a parsed one is
    // shown as day/month/year.
    if (const auto nascimento = platform::format::parseDate(texto(registro, "nascimento")))
        c.nascimento = platform::format::formatDateTime("dd/mm/yyyy", *nascimento);
    c.renda = platform::format::formatFloat("#0.00,", registro.number("renda"));
    c.limite = platform::format::formatFloat("#0.00,", registro.number("limitecredito"));
    const std::string tipo = texto(registro, "tipo_pessoa");
    // Any tipo_pessoa other than exactly "f" or "j", including an empty or upper-case one, shows
    // as "Estrangeira".
    c.tipoPessoa = tipo == "f" ? "Fisica" : tipo == "j" ? "Juridica" : "Estrangeira";

    // Refills a list from a JSON array. Elements that are not objects are skipped; each object
    // becomes one row with the listed members copied under the same names. When origem is given,
    // that member goes into the destino column. The cursor is left on the first row.
    auto encher = [](Table& lista, json::Array& linhas, const std::vector<const char*>& membros,
                     const char* origem = nullptr, const char* destino = nullptr) {
        lista.clear();
        for (json::Value& v : linhas) {
            if (!v.isObject()) continue;
            json::Object& o = v.asObject();
            lista.append();
            for (const char* m : membros)
                lista.field(m).setJson(o[m]);
            if (origem) lista.field(destino).setJson(o[origem]);
            lista.post();
        }
        lista.first();
    };
    encher(listas.enderecos, registro.arr("enderecos"),
           {"bairro", "cep", "cidade", "complemento", "endereco", "numero", "principal", "tipo", "uf"});
    // A classification's name arrives as n_classificacao and is stored in the descricao column
    // that kClassificacoes captions.
    encher(listas.classificacoes, registro.arr("classificacao"), {"id"}, "n_classificacao", "descricao");
    encher(listas.fones, registro.arr("fones"), {"id", "contato", "fone", "tipo"});
    encher(listas.emails, registro.arr("emails"), {"id", "email"});
    return c;
}

namespace {

// A sum with a row's value added: nothing once a value or the sum leaves money.
SomaRodape somar(const SomaRodape& soma, double valor) {
    return platform::format::somaSeCouber(soma, platform::format::paraFixoSeCouber(valor));
}

}  // namespace

SomaRodape SomarValores(const Table& lista, const char* campo) {
    // Sums every row by index, whatever the current row is; an empty table gives 0, not an empty
    // sum.
    const int coluna = lista.fieldIndex(campo);
    SomaRodape soma = 0;
    for (int i = 0; i < lista.recordCount(); ++i)
        soma = somar(soma, lista.cell(i, coluna).asFloat());
    return soma;
}

std::string FiguraDoRodape(const SomaRodape& soma, std::string_view mascara) {
    // Only an empty sum shows "Valor Invalido"; a sum of zero still has a value and is formatted
    // with the mask.
    return soma ? platform::format::formatMoney(mascara, *soma) : "Valor Invalido";
}

TotaisPendencias SomarPendencias(const Table& pendentes, const QDate& hoje) {
    const int vencimento = pendentes.fieldIndex("vencimento");
    const int valor = pendentes.fieldIndex("valor_pagar");
    TotaisPendencias t;
    for (int i = 0; i < pendentes.recordCount(); ++i) {
        // Only the first 10 characters are read, as an ISO date, so a value like
        // yyyy-mm-ddThh:mm:ss keeps just its date part.
        const QDate data = QDate::fromString(
            QString::fromStdString(pendentes.cell(i, vencimento).asString().substr(0, 10)), Qt::ISODate);
        // A due date before today counts as overdue; a date due today or later, and one that does
        // not parse, count as to come.
        SomaRodape& soma = data.isValid() && data < hoje ? t.vencido : t.vencer;
        soma = somar(soma, pendentes.cell(i, valor).asFloat());
    }
    // The total is the checked sum of both halves, so it is empty when either half is.
    t.total = platform::format::somaSeCouber(t.vencido, t.vencer);
    return t;
}

TotaisVales ClassificarVales(Table& vales) {
    const int status = vales.fieldIndex("status");
    const int valor = vales.fieldIndex("valor");
    TotaisVales t;
    for (int i = 0; i < vales.recordCount(); ++i) {
        const std::string s = vales.cell(i, status).asString();
        const double v = vales.cell(i, valor).asFloat();
        // U, P and B are rewritten in the table as words and summed into their own totals; any
        // other status is left as it is and counted nowhere. A second call on the same table finds
        // no codes left and returns zero totals.
        if (s == "U") {
            vales.cell(i, status).setString("Utilizado");
            t.utilizado = somar(t.utilizado, v);
        } else if (s == "P") {
            vales.cell(i, status).setString("Disponivel");
            t.disponivel = somar(t.disponivel, v);
        } else if (s == "B") {
            vales.cell(i, status).setString("Bloqueado");
            t.bloqueado = somar(t.bloqueado, v);
        }
    }
    return t;
}

}  // namespace pdv::accounts
