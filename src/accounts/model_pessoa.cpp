/*
 * Handles a person on the back office's relationship/person resource, with local copies kept in
 * the pessoas tables. Carregar reads one person into the object's fields. Gravar posts a new
 * customer and, once the reply names it, copies the reply into the local tables in one
 * transaction. BuscarPorTelefone searches the local phones under several spellings of a number,
 * which MontarTelefones builds. ValidarWhatsApp asks the check/whatsapp route about a number and
 * reads only its error flag.
 */
#include "accounts/model_pessoa.h"

#include <QDate>

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::accounts {

namespace json = platform::json;
namespace db = platform::db;
namespace dialogs = platform::dialogs;

namespace {

// Only hyphens and spaces are removed; parentheses and other characters stay. "11 9876-5432", for
// example, becomes "1198765432".
std::string semBrancosETracos(const std::string& fone) {
    std::string s;
    for (char c : fone)
        if (c != '-' && c != ' ') s += c;
    return s;
}

// The new person's rows: the person, his first phone and his addresses, all or none.
void gravarLocal(json::Object pessoa, int64_t id) {
    // Every insert runs inside this transaction, and commit is reached only after all of them, so
    // an exception thrown by any insert skips it. Only the first phone is stored; address entries
    // that are not objects are skipped, and each stored row gets the new id as pessoa_id.
    db::Transaction transacao(startup::banco());
    startup::TConexao c;
    c.InserirJson("pessoas", pessoa, false);
    json::Array& fones = pessoa["fones"].asArray();
    if (!fones.empty() && fones[0].isObject()) {
        json::Object fone = fones[0].asObject();
        fone.set("pessoa_id", id);
        c.InserirJson("pessoas_fone", fone, false);
    }
    for (json::Value& e : pessoa["enderecos"].asArray()) {
        if (!e.isObject()) continue;
        json::Object endereco = e.asObject();
        endereco.set("pessoa_id", id);
        c.InserirJson("pessoas_endereco", endereco, false);
    }
    transacao.commit();
}

}  // namespace

// A full date is tried first. Failing that, the first five characters are retried with "/9999"
// appended, so day and month alone, such as "25/12", still give a date. When neither parses, the
// result is empty and Gravar sends no birth date.
std::string NascimentoParaEnvio(const std::string& digitado) {
    std::optional<QDate> data = platform::format::parseDate(digitado);
    if (!data) data = platform::format::parseDate(digitado.substr(0, 5) + "/9999");
    return data ? data->toString(Qt::ISODate).toStdString() : std::string();
}

// On a refused call the fields are left as they were. Addresses are appended, not replaced, so
// loading twice into one object repeats them.
bool TPessoa::Carregar(int64_t id, const startup::WaitFor& waitFor) {
    startup::TRequisicao r;
    const bool ok = startup::chamarApi(r, {"get", "relationship/person", std::to_string(id)}, waitFor);
    if (!ok) {
        dialogs::error(r.failureText());
        return false;
    }
    const json::Object& p = r.RespostaJson;
    Id = p["id"].asString();
    CpfCnpj = p["cpf_cnpj"].asString();
    Nome = p["nome"].asString();
    Fantasia = p["fantasia"].asString();
    Apelido = p["apelido"].asString();
    for (const json::Value& v : p["enderecos"].asArray()) {
        const json::Object& e = v.asObject();
        Enderecos.push_back({e["endereco"].asString(), e["tipo"].asString(), e["numero"].asString(),
                             e["complemento"].asString(), e["bairro"].asString(), e["cidade"].asString(),
                             e["cep"].asString(), e["uf"].asString()});
    }
    return true;
}

ResultadoGravacao TPessoa::Gravar(const startup::WaitFor& waitFor) {
    // An empty or blank nickname stops the save before any request; it is also sent as the phone's
    // contact.
    if (platform::text::trimBlanks(Apelido).empty()) {
        dialogs::warning("Apelido não informado");
        return ResultadoGravacao::NaoCadastrado;
    }
    // Nascimento is overwritten with the normalised text, so after Gravar the field holds the ISO
    // form or is empty.
    Nascimento = NascimentoParaEnvio(Nascimento);

    json::Object corpo;
    corpo.put("nome", Nome);
    // The trade name sent is the person's name, not the Fantasia field.
    corpo.put("fantasia", Nome);
    corpo.put("apelido", Apelido);
    corpo.put("cpf_cnpj", CpfCnpj);
    corpo.put("cliente", true);
    corpo.put("tipo_pessoa", "f");
    corpo.put("atividade_id", 4);
    corpo.put("regime_tributacao_id", 4);
    corpo.put("finalidade_id", 1);
    corpo.put("contribuinte_tributacao_id", 1);
    corpo.put("segmento_id", SegmentoId);
    corpo.put("clube_ativacao", ClubeAtivacao);
    corpo.put("programa_cashback", ProgramaCashback);
    corpo.put("empresa_registro_id", startup::Sessao().EmpresaId());
    if (!Nascimento.empty()) corpo.put("nascimento_fundacao", Nascimento);
    json::Object fone;
    fone.put("fone", startup::ApenasDigitos(Fone));
    fone.put("tipo", "pessoal");
    fone.put("contato", Apelido);
    fone.put("codigo_pais", startup::ApenasDigitos(CodigoPais));
    corpo.put("fones", json::Array{json::Value(std::move(fone))});
    json::Array enderecos;
    for (const TEndereco& e : Enderecos) {
        json::Object& o = enderecos.addObject();
        o.put("tipo", e.Tipo);
        o.put("cep", e.Cep);
        o.put("endereco", e.Endereco);
        o.put("numero", e.Numero);
        o.put("complemento", e.Complemento);
        o.put("bairro", e.Bairro);
        o.put("cidade", e.Cidade);
    }
    corpo.put("enderecos", std::move(enderecos));

    startup::TRequisicao r;
    // This header is what makes the server check the phone; a 202 reply carries the other
    // customers in "lista".
    r.AdicionarHeader("validar-fone", "true");
    const bool ok = startup::chamarApi(r, {"post", "relationship/person", "", corpo.toJson()}, waitFor);
    if (!ok) {
        dialogs::error(r.failureText());
        return ResultadoGravacao::NaoCadastrado;
    }
    // A 202 always gives TelefoneExistente. Id takes the operator's choice only when the dialog
    // exists and returns a non-blank text.
    if (r.Status == 202) {
        // Nobody was created: the operator sees who already has this phone.
        const json::Array& lista = static_cast<const json::Object&>(r.RespostaJson)["lista"].asArray();
        std::optional<std::string> escolhido;
        if (const auto dialogo = seams::duplicatePhoneDialog.get()) escolhido = dialogo(lista);
        if (escolhido && !platform::text::trimBlanks(*escolhido).empty()) {
            Id = *escolhido;
        } else {
            dialogs::information("Nenhum cliente foi cadastrado: este telefone já pertence a outro cadastro");
        }
        return ResultadoGravacao::TelefoneExistente;
    }
    // Created only when the reply names the new person.
    const startup::RowKey chave = startup::rowKey(r.RespostaJson.find("id"));
    // The id must be a whole number above 0; anything else is logged with the raw reply and
    // reported as not registered.
    if (!chave.whole() || chave.value <= 0) {
        startup::GravarLog("Cadastro de cliente sem id na resposta: " + r.Resposta);
        dialogs::error("O servidor não informou o código do novo cliente: cadastro não confirmado");
        return ResultadoGravacao::NaoCadastrado;
    }
    Id = std::to_string(chave.value);
    // A failure to write locally still returns Cadastrado, with Id already set from the reply.
    try {
        gravarLocal(r.RespostaJson, chave.value);
    } catch (const std::exception& e) {
        // The back office has the person; the next data download brings him to this terminal.
        startup::GravarLog("Cliente " + Id + " cadastrado no servidor e não gravado localmente: " + e.what());
        dialogs::warning("Cliente cadastrado no servidor (" + Id + "), mas não gravado neste terminal: " +
                         e.what() + ". Ele chegará com a próxima atualização.");
    }
    return ResultadoGravacao::Cadastrado;
}

// Forms are appended to Telefones, which is not cleared first. An 11-digit number also gets a form
// without its third digit ("11987654321" adds "1187654321"). A 10-digit number gets a "9" inserted
// after the area code ("1187654321" adds "11987654321"). Any other length yields only the stripped
// form.
const std::vector<std::string>& TPessoa::MontarTelefones(const std::string& fone) {
    const std::string f = semBrancosETracos(fone);
    Telefones.push_back(f);
    if (f.size() == 11)
        Telefones.push_back(f.substr(0, 2) + f.substr(3));
    else if (f.size() == 10)
        Telefones.push_back(f.substr(0, 2) + "9" + f.substr(2));
    return Telefones;
}

json::Array TPessoa::BuscarPorTelefone(const std::string& fone) {
    // A fresh object is used so that forms collected on this one don't enter the search.
    TPessoa variantes;
    const std::vector<std::string>& formas = variantes.MontarTelefones(fone);
    std::string marcas;
    // One placeholder is made per form, and binding is 1-based to match.
    for (std::size_t i = 0; i < formas.size(); ++i)
        marcas += i == 0 ? "?" : ", ?";
    startup::TConexao c;
    db::Query& q = c.Qry;
    q.clearSql();
    q.setSql(
        "select p.id, p.nome, p.cpf_cnpj, p.apelido from pessoas_fone pf "
        "inner join pessoas p on p.id = pf.pessoa_id "
        "where pf.ativo = 'true' and p.ativo = 'true' and pf.fone in (" +
        marcas + ")");
    for (std::size_t i = 0; i < formas.size(); ++i)
        q.bind(static_cast<int>(i + 1), formas[i]);
    // Only active phones of active people match, and each matching phone row gives one result row.
    q.open();
    json::Array linhas = startup::TConexao::DataSetParaJson(q);
    q.close();
    return linhas;
}

// The number is encoded as one path segment. A refused call or a reply that does not parse as an
// object gives false; otherwise the answer is the inverse of its "error" flag.
bool TPessoa::ValidarWhatsApp(const std::string& numero, const startup::WaitFor& waitFor) {
    startup::TRequisicao r;
    const bool ok = startup::chamarApi(
        r, {"get", "relationship/person", "check/whatsapp/" + startup::encodePathSegment(numero)}, waitFor);
    if (!ok) return false;
    // Only a reply that reads as an object says anything.
    try {
        const json::Object resposta = json::parseObject(r.Resposta);
        return !resposta["error"].asBoolean();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace pdv::accounts
