#include "sale/closing/conclusao_venda.h"
#include "sale/closing/conversao_fiscal.h"
#include "sale/draft/codigo_aleatorio.h"

#include <QDate>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/money.h"
#include "platform/format/shop_clock.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "printing/comprovante_comum.h"
#include "printing/comprovante_venda.h"
#include "printing/comprovantes_vale.h"
#include "sale/closing/fechamento_verificacoes.h"
#include "sale/closing/sorteio.h"
#include "sale/item/item_taxes.h"
#include "sale/item/item_values.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/screen_cursor.h"
#include "startup/base/udm.h"
#include "startup/database/first_row.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"
#include "startup/sync/fila_envio.h"

namespace pdv::sale {

namespace json = platform::json;
namespace db = platform::db;
namespace dialogs = platform::dialogs;
using startup::Sessao;
using startup::TConexao;

namespace {

std::string aparado(const std::string& texto) {
    return std::string(platform::text::trimBlanks(texto));
}

// A text that is not a whole number counts as 0.
int64_t inteiroOuZero(const std::string& texto) {
    return platform::text::parseWhole<int64_t>(platform::text::trimBlanks(texto)).value_or(0);
}

std::string zeros(int64_t valor, int largura) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", largura, static_cast<long long>(valor));
    return buf;
}

double duasCasas(double valor) {
    return startup::ArredondarDecimal(2, "T", valor);
}

std::string umValor(const std::string& sql, std::initializer_list<db::Param> valores) {
    TConexao c;
    c.Qry.setSql(sql);
    c.Qry.bindAll(valores);
    c.Qry.open();
    std::string r = c.Qry.eof() ? std::string() : c.Qry.field(0).asString();
    c.Qry.close();
    return r;
}

void substituir(json::Object& o, std::string_view nome, json::Value valor) {
    o.removeAll(nome);
    o.put(std::string(nome), std::move(valor));
}

// Cashback is given unless the customer is the consumer, is outside the programme, or a
// store-credit sale while the shop gives none on store credit.
bool cashbackSeAplica(json::Object& venda, const ConclusaoVenda& dados) {
    const int64_t cliente = venda["cliente_id"].asInteger();
    if (cliente == 1) return false;
    if (!startup::FirstRow::read("select programa_cashback from pessoas where id = ?", {cliente})
             .isTrueTrimmed("programa_cashback"))
        return false;
    if (dados.crediario && !startup::FirstRow::read("select cashback_crediario from parametros_venda limit 1")
                                .isTrueTrimmed("cashback_crediario"))
        return false;
    return true;
}

// The order discount spread over the items rounds each line on its own, so their sum can miss the
// discounted total the customer pays by a few cents. What it misses goes to the largest of those
// lines: its final price is set so that its value, by the sale's rounding, takes the difference.
// A difference beyond the lines' rounding (a cent for each, and one for the total) is not
// rounding and is left alone. Returns the item changed (to be normalised and written again).
json::Object* ResiduoDoDesconto(const std::vector<json::Object*>& descontados, const TCalculoVenda& calc) {
    if (descontados.empty()) return nullptr;
    // Each value at the sale's two places, as money.
    const auto dinheiro = [](double v) { return startup::EmCentavos(v); };
    constexpr Centesimos4 kCentavo = kEscalaMoeda / 100;
    const Centesimos4 alvo =
        dinheiro(calc.TotalDescontavel() - calc.ValorDescontoPadrao() - calc.ValorDesconto());
    Centesimos4 soma = 0;
    json::Object* maior = nullptr;
    for (json::Object* item : descontados) {
        soma += dinheiro((*item)["vl_produtos"].asNumber());
        if (!maior || (*item)["vl_produtos"].asNumber() > (*maior)["vl_produtos"].asNumber()) maior = item;
    }
    const Centesimos4 residuo = alvo - soma;
    if (residuo == 0 || std::llabs(residuo) > (static_cast<int64_t>(descontados.size()) + 1) * kCentavo)
        return nullptr;
    json::Object& item = *maior;
    const double quantidade = item["quantidade"].asNumber();
    const Centesimos4 linha = dinheiro(item["vl_produtos"].asNumber()) + residuo;
    const double unitario = item["valor_unitario"].asNumber();
    if (LinhaDePreVenda(item)) {
        // A pre-sale's row is its gross less its discount, each at its cents.
        const Centesimos4 bruto = dinheiro(quantidade * unitario);
        if (linha < 0 || linha > bruto) return nullptr;
        item.set("vl_desconto", DescontoPorUnidadeDaLinha(quantidade, unitario, bruto, linha));
        return &item;
    }
    const double final = startup::ArredondarDecimal(7, "U", platform::format::deFixo(linha) / quantidade);
    if (final > unitario || final < 0) return nullptr;
    item.set("vl_desconto", startup::ArredondarDecimal(7, "U", unitario - final));
    item.set("aliq_desconto", startup::Percentual(unitario, unitario - final));
    return &item;
}

// What the finish's writes of the items bound, by the item's local key.
using LinhasGravadas = std::unordered_map<std::string, TConexao::LinhaGravada>;

// What a pass of the finish writes. Tudo: the header and every item row. Cabecalho: the header
// alone; the items are completed in memory, their rows left as the draft holds them: nothing reads
// them before EnfileirarVenda deletes them in the same transaction (the caller derives what a read
// of them would give and totals them in memory). Nada: nothing; only the document is completed
// (with what a write takes out of it, datacriacao): the finish's second pass, whose rows nothing
// reads before EnfileirarVenda deletes them (the separation reads serie_id, which no pass changes).
enum class Escrita { Tudo, Cabecalho, Nada };

// regras keeps the NCM rules and exceptions for both passes of the finish: nothing of the finish
// writes them. The sale's destination is read again after the header is written. gravadas holds
// what this finish last wrote to each item row; an item that would store exactly that again is not
// written: nothing else of the finish writes those rows but the cancelling statement here.
void GravarVenda(json::Object& venda, const ConclusaoVenda& dados, RegrasFiscaisVenda& regras,
                 LinhasGravadas& gravadas, Escrita escrita) {
    const int64_t vendaId = inteiroOuZero(dados.vendaId);
    venda.set("dados_adicionais", dados.dados_adicionais);
    const std::string agora = startup::AgoraIso();
    venda.set("data_emissao", agora);
    venda.set("data_saida", agora);

    const bool cashback = cashbackSeAplica(venda, dados);

    venda.set("caixa_id", static_cast<long long>(Sessao().CaixaAberto(true)));
    venda.set("meio_pagamento_id", static_cast<long long>(dados.meio_pagamento_id));
    venda.set("total_entrada", dados.total_entrada);
    venda.set("prazo_id", static_cast<long long>(dados.prazo_id));
    venda.set("hibrido_id", static_cast<long long>(vendaId));
    if (dados.modalidade_id) venda.set("modalidade_id", static_cast<long long>(*dados.modalidade_id));
    if (dados.canal_venda_id) venda.set("canal_venda_id", static_cast<long long>(*dados.canal_venda_id));
    if (dados.orcamento_validade)
        venda.set("orcamento_validade", dados.orcamento_validade->toString("yyyy-MM-dd").toStdString());
    if (dados.boletoHabilitado)
        venda.set("boleto_configuracao_id", static_cast<long long>(dados.boleto_configuracao_id));

    TConexao c;
    if (escrita == Escrita::Tudo) {
        c.Executar(
            "update venda_itens set status = 'cancelada' where hibrido_venda_id = ? and quantidade = 0",
            {vendaId});
        // Rows it changed hold something other than what was written last.
        if (c.QryExec.rowsAffected() > 0) gravadas.clear();
    }
    if (!cashback) venda.set("total_cashback", 0);
    const auto gravarLinha = [&](std::string_view tabela, json::Object& linha) {
        if (escrita == Escrita::Tudo) {
            c.AtualizarJsonSeMudou(tabela, linha, gravadas[linha.str("hibrido_id")]);
        } else if (escrita == Escrita::Nada) {
            linha.removeAll("datacriacao");
        }
    };
    if (escrita != Escrita::Nada) {
        c.AtualizarJson("vendas", venda);
    } else {
        venda.removeAll("datacriacao");
    }

    const TCalculoVenda& calc = dados.calculo;
    const bool semSt = aparado(venda["aplicar_st"].asString()) == "false";
    // The header is written: the destination is read again, once for all the items. The second
    // pass writes nothing, and nothing written since the first pass is read by the destination.
    if (escrita != Escrita::Nada) regras.esquecerDestino();
    auto normalizar = [&](json::Object& item) {
        NormalizarItem(item, vendaId, &regras);
        if (semSt) {
            item.set("vl_icms_st", 0);
            item.set("bc_icms_st", 0);
        }
    };
    json::Value& itens = venda["itens"];
    if (!itens.isArray()) return;
    // The delivery fee as a rate of what the items are valued at: the net total is the sum of their
    // final prices (with what a pre-sale's closing added to its rows), while the calculator's
    // AliqEntrega is a rate of the operation less the fee, surcharges included, and over the final
    // prices it would leave the items short of the fee the customer pays by that rate of them. At
    // seven places, as the calculator keeps its rates.
    const double aliqFrete =
        startup::ArredondarDecimal(7, "T", startup::Percentual(calc.TotalLiquido(), calc.ValorEntrega()));
    std::vector<json::Object*> descontados;
    for (json::Value& v : itens.asArray()) {
        if (!v.isObject()) continue;
        json::Object& item = v.asObject();
        // The statement above cancelled it; the row written back must not undo that.
        if (item["quantidade"].asNumber() == 0) item.set("status", "cancelada");
        if (!cashback) {
            item.set("aliq_cashback", 0);
            item.set("vl_cashback", 0);
        }
        if (!item["promocional"].asBoolean() && item["vl_desconto"].asNumber() == 0) {
            item.set("aliq_desconto", calc.AliqDescontoEfetiva());
            item.set("vl_desconto", item["valor"].asNumber() * calc.AliqDescontoEfetiva() / 100);
            if (calc.AliqDescontoEfetiva() > 0 && item["quantidade"].asNumber() != 0)
                descontados.push_back(&item);
        }
        if (!LinhaDePreVenda(item)) {
            item.set("aliq_outras_despesas", calc.AliqAcrescimoEfetiva());
            item.set("aliq_frete", aliqFrete);
        } else if (escrita != Escrita::Nada) {
            // A pre-sale's item keeps the surcharge and freight its closing gave it (as rates of its
            // unit price, since its import) and takes this closing's on top, once, as the rates of
            // its unit price that give what this closing's rates of the net total give it: the
            // second pass finds them added.
            const double acrescimo = TaxaSobreOPrecoDePreVenda(item, calc.AliqAcrescimoEfetiva());
            const double frete = TaxaSobreOPrecoDePreVenda(item, aliqFrete);
            item.set("aliq_outras_despesas", item["aliq_outras_despesas"].asNumber() + acrescimo);
            item.set("aliq_frete", item["aliq_frete"].asNumber() + frete);
        }
        normalizar(item);
        gravarLinha("venda_itens", item);
    }
    if (json::Object* item = ResiduoDoDesconto(descontados, calc)) {
        normalizar(*item);
        gravarLinha("venda_itens", *item);
    }
}

// The finance rows this finish inserts, as they read back, for EnfileirarVenda; derivado false when
// the sale had finance rows before or some row's read form is not derived: it then reads them.
struct FinanceiroGravado {
    startup::FinanceiroDaVenda linhas;
    bool derivado = true;

    void inserir(TConexao& c, std::string_view tabela, json::Object& objeto, json::Array& destino) {
        json::Object linha;
        const bool derivada = c.InserirJsonComoGravado(tabela, objeto, linha);
        // The split reads the status (status <> 'P'); a row without one is read.
        if (!derivada || (&destino == &linhas.financeiro && !linha.contains("status"))) derivado = false;
        if (derivado) destino.add(std::move(linha));
    }
};

std::string tipoConta(json::Object& venda) {
    return aparado(venda["entrada_saida"].asString()) == "E" ? "D" : "C";
}

void GerarFinanceiroAVista(json::Object& venda, const ConclusaoVenda& dados, TPagamento& pagamento,
                           FinanceiroGravado& gravado) {
    const std::string vendaId = std::to_string(inteiroOuZero(dados.vendaId));
    const double pago = duasCasas(platform::format::deFixo(pagamento.ValorPago()));
    const int64_t pdv = Sessao().PdvId();
    const bool entrada = aparado(venda["entrada_saida"].asString()) == "E";
    TConexao c;

    json::Object fin;
    fin.reserve(21);
    fin.put("pessoa_id", venda["cliente_id"]);
    fin.put("valor_original", pago);
    fin.put("valor", pago);
    fin.put("empresa_id", venda["empresa_id"]);
    fin.put("meio_pagamento_id", static_cast<long long>(dados.meio_pagamento_id));
    fin.put("vencimento", venda["data_emissao"]);
    fin.put("competencia", platform::format::shopToday().toString("yyyy-MM").toStdString());
    fin.put("documento", venda["documento"]);
    for (const char* campo : {"parcela", "parcela_de", "centro_custo_id", "carteira_id"})
        fin.put(campo, 1);
    fin.put("obs", "Gerado Automaticamente");
    fin.put("tipo_conta", tipoConta(venda));
    fin.put("status", "P");
    fin.put("origem", "venda");
    fin.put("origem_id", vendaId);
    fin.put("pdv_id", static_cast<long long>(pdv));
    fin.put("sinc_pendente", "N");
    gravado.inserir(c, "financeiro", fin, gravado.linhas.financeiro);
    const int64_t financeiroId = fin["hibrido_id"].asInteger();

    const std::string agora = startup::AgoraIso();
    json::Object baixa;
    baixa.reserve(15);
    baixa.put("data_quitacao", agora);
    baixa.put("data_compensacao", agora);
    baixa.put("datacriacao", agora);
    baixa.put("obs", venda["obs"]);
    baixa.put("ativo", true);
    baixa.put("pessoa_id", venda["cliente_id"]);
    baixa.put("caixa_id", static_cast<long long>(Sessao().CaixaAberto(true)));
    baixa.put("conta_corrente_id", static_cast<long long>(Sessao().ContaCorrenteId()));
    baixa.put("tipo_registro", entrada ? "compra" : "venda");
    baixa.put("tipo_movimento", entrada ? "D" : "C");
    baixa.put("usuario_id", static_cast<long long>(Sessao().UsuarioId));
    baixa.put("pdv_id", static_cast<long long>(pdv));
    baixa.put("sinc_pendente", "N");
    baixa.put("venda_id", vendaId);
    gravado.inserir(c, "financeiro_baixa", baixa, gravado.linhas.baixa);
    const int64_t baixaId = baixa["hibrido_id"].asInteger();

    json::Object item;
    item.reserve(16);
    item.put("hibrido_baixa_id", static_cast<long long>(baixaId));
    item.put("pdv_id", static_cast<long long>(pdv));
    item.put("datacriacao", agora);
    item.put("dataatualizacao", agora);
    item.put("valor_pendente", 0);
    item.put("valor_original", pago);
    item.put("valor_pago", pago);
    item.put("valor_pagar", pago);
    for (const char* campo : {"valor_desconto", "valor_juros", "valor_juros_diario", "valor_multa"})
        item.put(campo, 0);
    item.put("financeiro_id", static_cast<long long>(financeiroId));
    item.put("sinc_pendente", "N");
    item.put("venda_id", vendaId);
    gravado.inserir(c, "financeiro_baixa_itens", item, gravado.linhas.baixaItens);

    json::Array linhas = pagamento.GerarQuitacao(pdv, baixaId, dados.trocoContraVale);
    for (json::Value& l : linhas) {
        l.asObject().put("sinc_pendente", "N");
        l.asObject().put("venda_id", vendaId);
    }
    // The finish's transaction is rolled back whole when this fails: the batch takes no savepoint.
    c.setCallerRollsBack(true);
    if (linhas.empty()) return;
    std::optional<json::Array> liquidacao = c.InserirLoteComoGravado("financeiro_liquidacao", linhas);
    if (liquidacao)
        gravado.linhas.liquidacao = std::move(*liquidacao);
    else
        gravado.derivado = false;
}

void GerarFinanceiroCrediario(json::Object& venda, const ConclusaoVenda& dados, FinanceiroGravado& gravado) {
    if (dados.parcelas.empty()) return;
    const std::string vendaId = std::to_string(inteiroOuZero(dados.vendaId));
    const std::string documento =
        zeros(inteiroOuZero(dados.serieTexto), 3) + "-" + zeros(inteiroOuZero(dados.documentoTexto), 6);
    const std::string competencia = platform::format::shopToday().toString("MM/yyyy").toStdString();
    TConexao c;
    for (const ParcelaCrediario& p : dados.parcelas) {
        json::Object fin;
        const double valor = platform::format::deFixo(p.valor);
        fin.put("pessoa_id", venda["cliente_id"]);
        fin.put("valor_original", valor);
        fin.put("valor", valor);
        fin.put("empresa_id", venda["empresa_id"]);
        fin.put("meio_pagamento_id", static_cast<long long>(dados.meio_pagamento_id));
        fin.put("vencimento", p.Vencimento.toString("yyyy-MM-dd").toStdString());
        fin.put("competencia", competencia);
        fin.put("documento", documento);
        fin.put("parcela", p.Parcela);
        fin.put("parcela_de", static_cast<long long>(dados.parcelas.size()));
        fin.put("centro_custo_id", 1);
        fin.put("carteira_id", 1);
        fin.put("obs", "Gerado Automaticamente");
        fin.put("tipo_conta", tipoConta(venda));
        fin.put("juros_modelo", "P");
        fin.put("status", "A");
        fin.put("origem", "venda");
        fin.put("origem_id", vendaId);
        fin.put("pdv_id", static_cast<long long>(Sessao().PdvId()));
        if (dados.boletoHabilitado)
            fin.put("boleto_configuracao_id", static_cast<long long>(dados.boleto_configuracao_id));
        gravado.inserir(c, "financeiro", fin, gravado.linhas.financeiro);
    }
}

bool ehQuote(json::Object& venda) {
    return venda["modeloid"].asInteger() == 4;
}

// The keys of the finish; the queue entry is written by the caller. condicionais: the counted
// items that came from a conditional, when the caller counted them; otherwise they are counted in
// the rows.
void PrepararFinalizacao(json::Object& venda, const ConclusaoVenda& dados, const TPagamento& pagamento,
                         std::optional<int64_t> condicionais) {
    const int64_t vendaId = inteiroOuZero(dados.vendaId);
    if (!condicionais)
        condicionais = inteiroOuZero(
            umValor("select count(*) as tregistro from venda_itens where hibrido_venda_id = ? and (status <> "
                    "'cancelada') "
                    "and (condicional_item_id is not null and condicional_item_id > 0)",
                    {vendaId}));
    substituir(venda, "condicionalImport", *condicionais > 0);

    if (!ehQuote(venda)) {
        const double receber = dados.calculo.ValorReceber();
        auto caixaBalcao = [&](double valor) {
            json::Object o;
            o.put("hibrido_venda_id", static_cast<long long>(vendaId));
            o.put("pdv_id", static_cast<long long>(Sessao().PdvId()));
            o.put("edicao", false);
            o.put("delivery", true);
            o.put("valor", valor);
            substituir(venda, "caixaBalcao", std::move(o));
        };
        if (dados.receberNaEntrega) {
            // What is still owed, at the money's places.
            const Centesimos4 falta = platform::format::paraFixo(receber) - pagamento.ValorPago();
            if (falta > 0) caixaBalcao(platform::format::deFixo(falta));
        } else if ((receber > 0 || dados.total_entrada > 0) && !Sessao().CheckoutAtivo()) {
            caixaBalcao(dados.total_entrada > 0 ? dados.total_entrada : receber);
        }
        const Centesimos4 troco = pagamento.ValorTroco();
        if (dados.trocoContraVale && troco > 0) {
            json::Object vale;
            const std::string codigo = CodigoContraVale();
            vale.put("codigooff", codigo);
            vale.put("dataemissao", startup::AgoraIso());
            vale.put("referente", "Vale Venda N. " + venda["documento"].asString());
            vale.put("status", "P");
            vale.put("origem", "venda");
            vale.put("empresa_id", venda["empresa_id"].asString());
            vale.put("valor", platform::format::deFixo(troco));
            substituir(venda, "valeCredito", std::move(vale));
            substituir(venda, "contra_vale_off", codigo);
        }
    }
    substituir(venda, "status", "salva");
    substituir(venda, "send_separacao", Sessao().EnviarSeparacao(dados.vendaId));
}

// The sale's items as their rows would hold them once written, without writing them: the
// document's items as they read back, the header's totals and the count of items from a
// conditional, each as the finish's SQL computes them from the rows.
struct ItensDerivados {
    json::Array itens;
    json::Object totais;
    int64_t condicionais = 0;
};

// Whether the comparisons of the items' SQL are made here as SQLite makes them: status compared
// byte by byte, condicional_item_id a number column.
bool comparacoesDerivaveis() {
    TConexao c;
    const auto status = c.Comparacao("venda_itens", "status");
    const auto condicional = c.Comparacao("venda_itens", "condicional_item_id");
    return status && status->binaria && condicional && condicional->numerica;
}

// id and datacriacao of a row as read, which its update leaves as they are.
json::Object colunasQueFicamDe(const json::Object& linha) {
    json::Object l;
    for (const char* nome : {"id", "datacriacao"})
        if (const json::Value* m = linha.find(nome)) l.put(nome, *m);
    return l;
}

std::vector<json::Object> colunasQueFicam(json::Object& venda) {
    std::vector<json::Object> r;
    json::Value& itens = venda["itens"];
    if (!itens.isArray()) return r;
    r.reserve(itens.asArray().size());
    for (const json::Value& v : itens.asArray())
        r.push_back(v.isObject() ? colunasQueFicamDe(v.asObject()) : json::Object());
    return r;
}

// The items of venda (completed by GravarVenda, not written) as derived: empty when some value is
// not derived exactly, or the document's items are not in the order the items' SQL reads the rows
// (the sale's item index: by product, then row), and then venda's items are as they were. The
// caller then writes the rows and reads them. recusar: found not derivable once derived (a test's
// way of the finish).
std::optional<ItensDerivados> derivarItens(json::Object& venda, const ConclusaoVenda& dados,
                                           const std::vector<json::Object>& naoGravados, bool recusar) {
    json::Value& itens = venda["itens"];
    if (!itens.isArray()) return std::nullopt;
    const std::vector<std::string>& totais = ColunasDosTotais();
    std::vector<std::string> nomes = totais;
    const std::size_t status =
        static_cast<std::size_t>(std::find(totais.begin(), totais.end(), "status") - totais.begin());
    if (status >= totais.size()) return std::nullopt;
    const std::size_t produto = nomes.size();
    for (const char* nome : {"produto_id", "hibrido_id", "condicional_item_id"})
        nomes.emplace_back(nome);

    ItensDerivados r;
    // The totals and the count, from the stored values, before any item is taken.
    const auto somar = [&](const std::vector<std::vector<db::Param>>& guardados) {
        std::vector<const std::vector<db::Param>*> linhas;
        linhas.reserve(guardados.size());
        std::optional<std::pair<int64_t, int64_t>> anterior;
        for (const std::vector<db::Param>& g : guardados) {
            const int64_t* chave = std::get_if<int64_t>(&g[produto]);
            const int64_t* id = std::get_if<int64_t>(&g[produto + 1]);
            if (!chave || !id) return false;
            if (anterior && *anterior >= std::make_pair(*chave, *id)) return false;
            anterior = std::make_pair(*chave, *id);
            linhas.push_back(&g);
            // status <> 'cancelada' and condicional_item_id > 0: a stored text is above any number.
            const db::Param& s = g[status];
            const bool contada =
                !std::holds_alternative<std::nullptr_t>(s) &&
                (!std::holds_alternative<std::string>(s) || std::get<std::string>(s) != "cancelada");
            const db::Param& c = g[produto + 2];
            const bool condicional = std::holds_alternative<std::string>(c) ||
                                     (std::holds_alternative<int64_t>(c) && std::get<int64_t>(c) > 0) ||
                                     (std::holds_alternative<double>(c) && std::get<double>(c) > 0);
            if (contada && condicional) ++r.condicionais;
        }
        std::optional<json::Object> t =
            TotaisDosItensGravados(dados.vendaId, linhas, dados.total_entrada, false);
        if (!t || recusar) return false;
        r.totais = std::move(*t);
        return true;
    };
    std::optional<startup::ItensGravados> gravados =
        startup::ItensComoGravados(itens.asArray(), naoGravados, nomes, somar);
    if (!gravados) return std::nullopt;
    r.itens = std::move(gravados->itens);
    return r;
}

// Steps 4 to 10 and the finish's keys, on the open transaction.
// cabecalho: the sale's head as the checks read it, when nothing was written since.
json::Object GravarTudo(const ConclusaoVenda& dados, TPagamento& pagamento, FinanceiroGravado& gravado,
                        std::optional<json::Object>&& cabecalho) {
    // The rules the item adds kept, unless something they are read from changed since. Taken
    // before the finish's first write, which moves the change stamp: the rules read from here on
    // hold for this finish only (nothing of it writes them) and are dropped by the next add.
    RegrasFiscaisVenda& regras = RegrasFiscaisMantidas();
    LinhasGravadas gravadas;
    const int64_t vendaId = inteiroOuZero(dados.vendaId);
    json::Object venda = cabecalho ? startup::MontarJsonVenda(dados.vendaId, std::move(*cabecalho))
                                   : startup::MontarJsonVenda(dados.vendaId);
    // The item rows are written only when something of the finish reads them before
    // EnfileirarVenda deletes them: a current raffle sums them. Otherwise what a read of them would
    // give, their totals and their count from a conditional are derived in memory.
    // Read once for the finish: nothing of it writes the raffles, and the finish is one moment.
    const bool sorteio = TSorteio().Vigente();
    using seams::EscritaDaConclusao;
    const auto forcada = seams::finishWriting.get();
    const EscritaDaConclusao escrita = forcada ? forcada() : EscritaDaConclusao::Derivada;
    const bool derivar = escrita != EscritaDaConclusao::Gravada && !sorteio && comparacoesDerivaveis();
    const std::vector<json::Object> naoGravados =
        derivar ? colunasQueFicam(venda) : std::vector<json::Object>();
    const json::Object cabecalhoQueFica = colunasQueFicamDe(venda);
    GravarVenda(venda, dados, regras, gravadas, derivar ? Escrita::Cabecalho : Escrita::Tudo);
    std::optional<ItensDerivados> derivados;
    if (derivar)
        derivados = derivarItens(venda, dados, naoGravados, escrita == EscritaDaConclusao::ItensGravados);
    std::optional<int64_t> condicionais;
    if (derivados) {
        condicionais = derivados->condicionais;
        // Nothing of the finish reads the header's totals before EnfileirarVenda deletes the row:
        // the row they would give is derived with its lookup texts, unless it cannot be.
        std::optional<json::Object> derivada =
            escrita == EscritaDaConclusao::CabecalhoGravado
                ? std::nullopt
                : startup::MontarJsonVendaDerivada(venda, derivados->totais, cabecalhoQueFica,
                                                   derivados->itens);
        if (derivada) {
            venda = std::move(*derivada);
        } else {
            TConexao c;
            c.AtualizarJson("vendas", derivados->totais);
            venda =
                startup::MontarJsonVendaGravada(dados.vendaId, std::move(venda), std::move(derivados->itens));
        }
    } else {
        if (derivar) {
            // Not derived: the rows are written as the first pass would have written them.
            TConexao c;
            c.Executar(
                "update venda_itens set status = 'cancelada' where hibrido_venda_id = ? and quantidade = 0",
                {vendaId});
            json::Value& itens = venda["itens"];
            if (itens.isArray())
                for (json::Value& v : itens.asArray())
                    if (v.isObject()) c.AtualizarJson("venda_itens", v.asObject());
        }
        TotalizarVenda(dados.vendaId, dados.receberNaEntrega, false, "", dados.total_entrada, false);
        // The sale's row as stored and its items as they read back; nothing of the finish writes
        // the customer, the company or the certificate, read above. Forced: the items read, not
        // derived from what was written.
        if (escrita == EscritaDaConclusao::Gravada) venda.removeAll("itens");
        venda = startup::MontarJsonVendaGravada(dados.vendaId, std::move(venda));
    }
    if (sorteio) TSorteio().GerarCupom(venda);

    // The finance rows are taken as this finish inserts them only when the sale had none before.
    gravado.derivado =
        escrita != EscritaDaConclusao::Gravada &&
        umValor(
            "select exists(select 1 from financeiro where origem_id = ?1) or exists(select 1 from "
            "financeiro_baixa where venda_id = ?1) or exists(select 1 from financeiro_baixa_itens "
            "where venda_id = ?1) or exists(select 1 from financeiro_liquidacao where venda_id = ?1)",
            {vendaId}) == "0";
    if (!ehQuote(venda)) {
        if (pagamento.ValorPago() > 0) GerarFinanceiroAVista(venda, dados, pagamento, gravado);
        GerarFinanceiroCrediario(venda, dados, gravado);
        // The document's "pagamento" is put by EnfileirarVenda, which every sale but an edited
        // quote goes through: the settlement rows just inserted.
    }
    // Read once the instalments are written: the document and its printed layouts list them.
    substituir(venda, "dados_crediario", ParcelasEmAberto(std::to_string(inteiroOuZero(dados.vendaId))));

    if (!venda["vale_presente"].asBoolean() && venda["modelo_conversao_id"].asInteger() == 0) {
        startup::TSessao& s = Sessao();
        const bool nfce = (pagamento.TemCartao() && s.GerarNfceCartao()) ||
                          (pagamento.TemPix() && s.GerarNfcePix()) ||
                          (!dados.parcelas.empty() && s.GerarNfceCrediario());
        if (nfce) {
            substituir(venda, "modelo_conversao_id", 2);
            substituir(venda, "serie_conversao_id",
                       static_cast<long long>(inteiroOuZero(s.SerieFiscal(2, false))));
        }
    }
    GravarVenda(venda, dados, regras, gravadas, Escrita::Nada);
    PrepararFinalizacao(venda, dados, pagamento, condicionais);
    return venda;
}

// PUT "sales/order/<id>" of an edited quote, through waitFor.
bool AtualizarPedido(json::Object& venda, const startup::WaitFor& waitFor) {
    startup::TRequisicao r;
    // As in the upload queue, the certificate's password stays on the terminal.
    const std::string corpo = startup::saleDocumentText(venda);
    const std::string id = venda["id"].asString();
    const bool ok =
        startup::chamarApi(r, {"put", "sales/order/" + startup::encodePathSegment(id), "", corpo}, waitFor);
    if (!ok) r.MostrarMensagem();
    return ok;
}

// A failure while writing: everything was rolled back; it is logged and shown, and the action ends.
[[noreturn]] void falhaAoGravar(const ConclusaoVenda& dados, const std::exception& e) {
    try {
        startup::GravarLog("ConcluirVenda " + dados.vendaId + ": " + e.what());
    } catch (...) {
    }
    startup::MsgErro(std::string("Falha ao gravar a venda: ") + e.what(), "", 500);
}

// A print step: whatever fails there is logged and shown, and the finish goes on.
template <class F>
void semDesfazer(const char* etapa, F&& imprimir) {
    try {
        imprimir();
    } catch (const dialogs::SilentAbort&) {
    } catch (const std::exception& e) {
        try {
            startup::GravarLog(std::string(etapa) + ": " + e.what());
        } catch (...) {
        }
        dialogs::error(std::string(etapa) + ": " + e.what());
    }
}

printing::ReceiptSettings ajustesImpressao() {
    printing::ReceiptSettings conf = printing::receiptSettingsFromSession();
    conf.rodape = Sessao().RodapeImpressao();
    return conf;
}

void ImprimirVenda(json::Object& venda) {
    startup::TSessao& s = Sessao();
    auto cupom = [&] {
        s.Imprimir(printing::MontarComprovanteVenda(venda, ajustesImpressao()), "venda", false, false, true);
    };
    auto escolha = [&](const json::Object& e) {
        const json::Value* m = e.find("modelo");
        const int64_t modelo = m ? m->asInteger() : -1;
        if (modelo == 0)
            cupom();
        else if (modelo != -1)
            s.ImprimirDocumento(venda, e);
    };
    if (s.ConfPrintDireto() && s.ModeloImpressao() == "cupom") {
        cupom();
        return;
    }
    escolha(s.EscolherModeloImpressao());
}

void ConverterOuImprimir(json::Object& venda, const ConclusaoVenda& dados, const startup::WaitFor& waitFor) {
    const int64_t modelo = venda["modelo_conversao_id"].asInteger();
    if (modelo == 1 || modelo == 2) {
        if (venda["vale_presente"].asBoolean()) return;
        json::Object copia = json::parseObject(venda.toJson());
        substituir(copia, "documento_fiscal_hibrido_id",
                   static_cast<long long>(inteiroOuZero(dados.vendaId)));
        const int64_t serie = venda["serie_conversao_id"].asInteger();
        std::string erro;
        try {
            ConverterVendaFiscal(copia, serie, modelo, venda, waitFor);
        } catch (const dialogs::SilentAbort&) {
            erro = "Emissão fiscal interrompida";
        } catch (const std::exception& e) {
            erro = e.what();
            dialogs::error(erro);
        }
        if (!erro.empty()) {
            try {
                startup::GravarLog(erro + " documento :" + copia["documento"].asString(), "log_contabil");
            } catch (...) {
            }
        }
        return;
    }
    semDesfazer("Impressão da venda", [&] { ImprimirVenda(venda); });
}

void ImprimirDepois(json::Object& venda, const ConclusaoVenda& dados) {
    startup::TSessao& s = Sessao();
    if (venda["sorteio_id"].asInteger() >= 1) {
        semDesfazer("Cupom do sorteio", [&] { TSorteio().ImprimirCupons(venda); });
    }
    if (dados.imprimirTroca) {
        semDesfazer("Comprovante Troca", [&] {
            s.Imprimir(printing::MontarComprovanteTroca(venda, ajustesImpressao()), "Comprovante Troca", true,
                       false, true);
        });
    }
    if (!aparado(venda["contra_vale_off"].asString()).empty()) {
        semDesfazer("Contra - Vale", [&] {
            s.Imprimir(printing::ImprimirContraVale(venda, ajustesImpressao()), "Contra - Vale", false, false,
                       true);
        });
    }
    const json::Value& desdobramento = venda["desdobramento"];
    if (desdobramento.isArray() && !desdobramento.asArray().empty()) {
        if (s.PrintPromissoria()) {
            semDesfazer("Promissoria", [&] {
                if (s.ModeloPromissoria() == "cupom") {
                    s.Imprimir(printing::ImprimirPromissoria(venda, ajustesImpressao()), "Promissoria", false,
                               false, true);
                } else if (const auto relatorio = seams::promissoryReport.get()) {
                    relatorio(venda);
                }
            });
        }
        if (s.PrintCarne()) {
            semDesfazer("Carne", [&] {
                if (const auto carne = seams::bookletReport.get()) carne(venda);
            });
        }
    }
    const json::Value& itens = venda["itens"];
    if (venda["vale_presente"].asBoolean() && itens.isArray() && !itens.asArray().empty()) {
        semDesfazer("VALE PRESENTE", [&] {
            s.Imprimir(printing::ImprimirValePresente(venda, ajustesImpressao()), "VALE PRESENTE", false,
                       false, true);
        });
    }
}

bool codigoGuardado(const std::string& codigo) {
    if (!umValor("select 1 from vendas where trim(contra_vale_off) = ? limit 1", {codigo}).empty())
        return true;
    return !umValor("select 1 from sincronizacao where instr(json, ?) > 0 limit 1",
                    {"\"contra_vale_off\":\"" + codigo + "\""})
                .empty();
}

}  // namespace

json::Array ParcelasEmAberto(const std::string& vendaId) {
    TConexao c;
    c.Qry.setSql(
        "select parcela, vencimento, valor, documento from financeiro where origem_id = ? and status = 'A' "
        "order by vencimento");
    c.Qry.bind(1, vendaId);
    c.Qry.open();
    json::Array parcelas = TConexao::DataSetParaJson(c.Qry);
    c.Qry.close();
    return parcelas;
}

std::string CodigoContraVale() {
    for (;;) {
        const std::string codigo = DigitosAleatorios(14);
        if (!codigoGuardado(codigo)) return codigo;
    }
}

bool ConcluirVenda(ConclusaoVenda& dados, TPagamento& pagamento, const startup::WaitFor& waitFor) {
    const startup::BusyCursor ampulheta;
    // The settings the finish asks for again and again are read once each.
    startup::FirstRow::Memo leituras;
    const int64_t vendaId = inteiroOuZero(dados.vendaId);
    if (vendaId <= 0) startup::MsgErro("Dados da Venda Invalido", "", 500);

    // The checks read the draft as it is; nothing is written before they pass. The head they read
    // is the document's head when the database shows no change since it was read.
    std::optional<json::Object> cabecalho;
    db::ChangeStamp lidoEm;
    {
        FechamentoVenda f;
        f.vendaId = vendaId;
        f.tetoDesconto = dados.teto_desconto;
        f.crediario = dados.crediario;
        f.calculo = dados.calculo;
        f.parcelas = dados.parcelas;
        lidoEm = db::changeStamp(startup::banco());
        f.documento = startup::MontarCabecalhoVenda(dados.vendaId);
        if (!VerificarFechamento(f, waitFor)) return false;
        cabecalho = std::move(f.documento);
    }

    // The payment record is the caller's again only once the sale is saved: a stop leaves it
    // as it was, so a retry adds no second change line.
    TPagamento trabalho = pagamento;
    json::Object venda;
    FinanceiroGravado gravado;
    bool quoteEditado = false;
    try {
        db::Transaction tx(startup::banco());
        // Compared once the write lock is held: no other connection commits from here on.
        if (db::changeStamp(startup::banco()) != lidoEm) cabecalho.reset();
        venda = GravarTudo(dados, trabalho, gravado, std::move(cabecalho));
        quoteEditado = aparado(venda["editando"].asString()) == "true" && ehQuote(venda);
        if (quoteEditado) {
            // The back office is asked with nothing held open here: the draft goes back to what
            // it was, and is dropped only once the back office took the quote.
            tx.rollback();
        } else {
            // A failure rolls the whole finish back.
            startup::EnfileirarVenda(venda, dados.vendaId, true, gravado.derivado ? &gravado.linhas : nullptr,
                                     true);
            tx.commit();
        }
    } catch (const dialogs::SilentAbort&) {
        throw;
    } catch (const std::exception& e) {
        falhaAoGravar(dados, e);
    }

    if (quoteEditado) {
        if (!AtualizarPedido(venda, waitFor)) return false;
        try {
            db::Transaction tx(startup::banco());
            startup::EnfileirarVenda(venda, dados.vendaId, false, nullptr, true);
            tx.commit();
        } catch (const dialogs::SilentAbort&) {
            throw;
        } catch (const std::exception& e) {
            falhaAoGravar(dados, e);
        }
    }
    pagamento = std::move(trabalho);

    ConverterOuImprimir(venda, dados, waitFor);
    ImprimirDepois(venda, dados);
    return true;
}

}  // namespace pdv::sale
