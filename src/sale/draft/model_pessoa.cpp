/*
 * Looks up, validates and enrols people. Pesquisar builds one SELECT in the caller's connection;
 * each filter adds its clause and its value together, so the placeholders and the bound values
 * stay in step. ValidarCadastro and ValidarCodigoOff share validar, which reads the name and
 * active flag by one key and sets Nome only on success. ConsultarCashback and the two Ativar calls
 * go to the back office through chamarApi. ativar changes the local pessoas row only after the
 * back office has accepted the enrolment. AbrirHistoricoCliente forwards to the customerHistory
 * seam.
 */
#include "sale/draft/model_pessoa.h"

#include "platform/dialogs/dialogs.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "sale/consulta/consulta_produto.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/hosts.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"

namespace pdv::sale {

namespace dialogs = platform::dialogs;

namespace {

// A typed filter as a LIKE pattern: every blank matches any run, anything before and after too.
std::string padraoNome(const std::string& texto) {
    // For example, "joao silva" becomes "%joao%silva%"; two blanks in a row give "%%", which
    // matches the same text.
    std::string padrao = "%";
    for (char ch : texto)
        padrao += ch == ' ' ? '%' : ch;
    return padrao + "%";
}

}  // namespace

// The SQL is rebuilt from scratch on every call; the values are collected in clause order and
// bound once the text is complete.
void TPessoa::Pesquisar(startup::TConexao& conexao) const {
    platform::db::Query& q = conexao.Qry;
    q.clearSql();
    q.addSql("select p.id, p.nome, p.fantasia, p.cpf_cnpj, p.codigooff,");
    q.addSql("  e.nomeresumido as n_empresa_registro,");
    q.addSql("  case when p.programa_cashback = 'true' then 'Sim' else 'Não' end as cashback,");
    q.addSql("  case length(f.fone)");
    q.addSql("    when 11 then '(' || substr(f.fone, 1, 2) || ') ' || substr(f.fone, 3, 1) || '.' ||");
    q.addSql("      substr(f.fone, 4, 4) || '-' || substr(f.fone, 8, 4)");
    q.addSql("    when 10 then '(' || substr(f.fone, 1, 2) || ')' || substr(f.fone, 3, 4) || '-' ||");
    q.addSql("      substr(f.fone, 7, 4)");
    q.addSql("    else coalesce(f.fone, '') end as fone");
    q.addSql("from pessoas p");
    // Of the person's active phones, the one with the highest id is shown.
    q.addSql("left join pessoas_fone f on f.id = (select max(pf.id) from pessoas_fone pf");
    q.addSql("  where pf.pessoa_id = p.id and pf.ativo = 'true')");
    q.addSql("left join empresa e on e.id = p.empresa_registro_id");
    // The constant condition lets every filter begin with "and".
    q.addSql("where 1 = 1");
    std::vector<platform::db::Param> valores;
    const std::string id(platform::text::trimBlanks(Id));
    if (!Id.empty()) {
        // An id names one person, whatever his kind or state; blanks name nobody.
        q.addSql("and p.id = ?");
        const std::optional<int64_t> numero = platform::text::parseWhole(id);
        // A non-numeric id binds null, and p.id = null matches no row.
        valores.emplace_back(numero ? platform::db::Param(*numero) : platform::db::Param(nullptr));
    } else {
        // Fantasia is added before Nome; each clause and its value are pushed together, so this
        // order is also the binding order.
        const std::pair<const std::string*, const char*> semelhantes[] = {
            {&Fantasia, "and p.fantasia like ?"}, {&Nome, "and p.nome like ?"}};
        for (const auto& [filtro, condicao] : semelhantes)
            if (!filtro->empty()) {
                q.addSql(condicao);
                valores.emplace_back(padraoNome(*filtro));
            }
        if (!FiltroDocumento.empty()) {
            // A CPF or CNPJ is found by its digits, typed and stored with or without its dots,
            // dash, slash and blanks; a filter without digits is matched as typed.
            const std::string digitos = startup::SomenteNumeros(FiltroDocumento);
            if (digitos.empty()) {
                q.addSql("and p.cpf_cnpj like ?");
                valores.emplace_back(padraoNome(FiltroDocumento));
            } else {
                // A stored "123.456.789-09" is compared as "12345678909", so a typed "123.456"
                // (pattern "%123456%") finds it.
                q.addSql(
                    "and replace(replace(replace(replace(p.cpf_cnpj, '.', ''), '-', ''), '/', ''), ' ', '') "
                    "like ?");
                valores.emplace_back("%" + digitos + "%");
            }
        }
        // The active and kind conditions apply only here, never to a search by id.
        q.addSql("and p.ativo = 'true'");
        q.addSql(Colaborador ? "and p.colaborador = 'true'" : "and p.cliente = 'true'");
        if (EmpresaRegistroId > 0) {
            q.addSql("and p.empresa_registro_id = ?");
            valores.emplace_back(EmpresaRegistroId);
        }
        if (!Fone.empty()) {
            q.addSql(
                "and exists (select 1 from pessoas_fone pf where pf.pessoa_id = p.id and pf.fone like ?)");
            // A Fone with no digits gives "%%", which matches any stored phone, so only people who
            // have at least one phone are selected.
            valores.emplace_back("%" + startup::SomenteNumeros(Fone) + "%");
        }
    }
    // The id breaks ties between equal names, so the order is stable.
    q.addSql("order by p.nome, p.id");
    // Parameters are 1-based.
    for (std::size_t i = 0; i < valores.size(); ++i)
        q.bind(static_cast<int>(i + 1), valores[i]);
    q.open();
}

bool TPessoa::ValidarCadastro(const std::string& id) {
    const std::optional<int64_t> numero = platform::text::parseWhole(platform::text::trimBlanks(id));
    // A blank name is excluded in SQL, so it is reported just like a missing row.
    return validar("select nome, ativo from pessoas where id = ? and trim(nome) <> ''",
                   numero ? platform::db::Param(*numero) : platform::db::Param(nullptr));
}

bool TPessoa::ValidarCodigoOff(const std::string& codigo) {
    // The offline code is matched as trimmed text, not as a number.
    return validar("select nome, ativo from pessoas where codigooff = ? and trim(nome) <> ''",
                   std::string(platform::text::trimBlanks(codigo)));
}

bool TPessoa::validar(const char* sql, const platform::db::Param& chave) {
    startup::TConexao c;
    platform::db::Query& q = c.Qry;
    q.clearSql();
    q.setSql(sql);
    q.bind(1, chave);
    q.open();
    if (q.eof()) {
        q.close();
        dialogs::error("Registro invalido");
        return false;
    }
    // Any value other than "false", in any case, counts as active.
    const bool ativo = platform::text::toLowerAscii(q.fieldByName("ativo").asString()) != "false";
    const std::string nome = q.fieldByName("nome").asString();
    q.close();
    if (!ativo) {
        dialogs::error("Cadastro esta Inativado");
        return false;
    }
    Nome = nome;
    return true;
}

bool TPessoa::ConsultarCashback(const std::string& id, const startup::WaitFor& waitFor) {
    const std::optional<int64_t> numero = platform::text::parseWhole(platform::text::trimBlanks(id));
    // An id of 1 or below is refused. 1 is the cliente_id that InserirVenda gives a new sale.
    if (!numero || *numero <= 1) return false;
    startup::TRequisicao r;
    const bool ok = startup::chamarApi(
        r, {"get", "relationship/person", startup::encodePathSegment(std::to_string(*numero)) + "/cashback"},
        waitFor);
    if (!ok) {
        dialogs::error(r.failureText());
        return false;
    }
    platform::json::Object& resposta = r.RespostaJson;
    CashbackDisponivel = resposta.number("disponivel");
    CashbackFuturo = resposta.number("futuro");
    CashbackAliquota = resposta.number("cashback_aliquota_aplicar");
    return true;
}

bool TPessoa::AtivarClube(const std::string& id, const startup::WaitFor& waitFor) {
    return ativar(id, "clube", "clube_ativacao", waitFor);
}

bool TPessoa::AtivarCashback(const std::string& id, const startup::WaitFor& waitFor) {
    return ativar(id, "cashback", "programa_cashback", waitFor);
}

// The path uses the trimmed id as text. The local update binds it as a number when it parses as
// one, and as text otherwise.
bool TPessoa::ativar(const std::string& id, const char* programa, const char* coluna,
                     const startup::WaitFor& waitFor) {
    const std::string chave(platform::text::trimBlanks(id));
    startup::TRequisicao r;
    const bool ok = startup::chamarApi(
        r, {"put", "relationship/person", startup::encodePathSegment(chave) + "/" + programa}, waitFor);
    if (!ok) {
        dialogs::error(r.failureText());
        return false;
    }
    const std::optional<int64_t> numero = platform::text::parseWhole(chave);
    startup::TConexao c;
    c.Executar(std::string("update pessoas set ") + coluna + " = 'true' where id = ?",
               {numero ? platform::db::Param(*numero) : platform::db::Param(chave)});
    return true;
}

void AbrirHistoricoCliente(int64_t pessoaId) {
    // getOrReport reports an empty seam under the given title, and then nothing opens.
    const auto historico = seams::customerHistory.getOrReport("Histórico do cliente");
    if (historico) historico(pessoaId);
}

}  // namespace pdv::sale
