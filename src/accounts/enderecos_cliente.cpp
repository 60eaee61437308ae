/*
 * Talks to the back office's relationship/person routes for the CEP lookup, the street finder and
 * new addresses, and reads the local pessoas_endereco table for the delivery-address chooser. Each
 * back-office failure is shown in a box by the function that met it, so callers only get nothing
 * or -1. A new address is checked first (ConferirEndereco), then posted. It is copied into the
 * local table only once the reply carries a positive whole id. A failed local insert is logged and
 * warned about, but the back office keeps its record and the id is still returned.
 */
#include "accounts/enderecos_cliente.h"

#include "platform/db/query.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/ascii.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"

namespace pdv::accounts {

namespace json = platform::json;
namespace dialogs = platform::dialogs;
using platform::text::trimBlanks;

namespace {

// Turns the result of trimBlanks into an owned std::string so it can be stored in the JSON bodies
// below.
std::string aparado(const std::string& s) {
    return std::string(trimBlanks(s));
}

}  // namespace

std::optional<EnderecoCep> ConsultarCep(const std::string& cep, const startup::WaitFor& waitFor) {
    startup::TRequisicao r;
    const bool ok = startup::chamarApi(
        r, {"get", "relationship/person", "cep/" + startup::encodePathSegment(startup::SomenteNumeros(cep))},
        waitFor);
    if (!ok) {
        dialogs::error(r.failureText("#002 Verifique sua conexão com internet: "));
        return std::nullopt;
    }
    const json::Object& o = r.RespostaJson;
    // A reply whose "encontrado" is missing or not true counts as not found: nothing is returned
    // and, unlike a failed request, no box is shown.
    if (!o["encontrado"].asBoolean()) return std::nullopt;
    return EnderecoCep{o["endereco"].asString(), o["complemento"].asString(), o["bairro"].asString(),
                       o["cidade"].asString(),   o["uf"].asString(),          o["ibge"].asString(),
                       o["pais"].asString()};
}

std::optional<json::Array> BuscarLogradouro(const std::string& logradouro, const std::string& cidade,
                                            const std::string& uf, const startup::WaitFor& waitFor) {
    json::Object corpo;
    corpo.put("logradouro", logradouro);
    corpo.put("cidade", cidade);
    corpo.put("uf", uf);
    startup::TRequisicao r;
    const bool ok =
        startup::chamarApi(r, {"post", "relationship/person", "cep/address", corpo.toJson()}, waitFor);
    json::Array linhas;
    bool lida = false;
    // The body is parsed as an array only when the request succeeded; a parse error is swallowed
    // so that a reply that is not a list takes the same error path as a failed request.
    if (ok) try {
            linhas = json::parseArray(r.Resposta);
            lida = true;
        } catch (const json::ParseError&) {
        }
    // lida is still false both when chamarApi failed and when the body was not a JSON array, so
    // both cases show the connection message with the reply's failure text.
    if (!lida) {
        dialogs::error(r.failureText("#002 Verifique sua conexão com internet: "));
        return std::nullopt;
    }
    return linhas;
}

std::optional<std::string> ConferirEndereco(const NovoEndereco& e) {
    // The four fields required for every country, checked in this order; the first one that is
    // blank after trimming gives its message, so an address missing both its number and its city
    // reports only the number.
    const std::pair<const std::string*, const char*> sempre[] = {{&e.numero, "Numero não informado"},
                                                                 {&e.endereco, "Endereço não informado"},
                                                                 {&e.pais, "Pais não informada"},
                                                                 {&e.cidade, "Cidade não informada"}};
    for (const auto& [campo, mensagem] : sempre)
        if (trimBlanks(*campo).empty()) return mensagem;
    // Any other country passes with only the four checks above; for example " Brasil " is trimmed
    // and lower-cased to "brasil" and goes on to the IBGE, state and CEP checks.
    if (platform::text::toLowerAscii(trimBlanks(e.pais)) != "brasil") return std::nullopt;
    if (trimBlanks(e.ibge).empty()) return "Ibge Não informado";
    if (trimBlanks(e.uf).empty()) return "Estado não informado";
    // ApenasDigitos drops everything but digits before the count, so "01310-100" passes with 8
    // digits while "1310100" fails with 7.
    if (trimBlanks(e.cep).empty() || startup::ApenasDigitos(e.cep).size() != 8)
        return "Cep não informado ou invalido";
    return std::nullopt;
}

int64_t GravarEnderecoCliente(const std::string& pessoaId, const NovoEndereco& e,
                              const startup::WaitFor& waitFor) {
    // A failed check goes to an information box, not an error box, and returns before anything is
    // built or sent.
    if (const std::optional<std::string> falta = ConferirEndereco(e)) {
        dialogs::information(*falta);
        return -1;
    }
    json::Object corpo;
    // The CEP is sent as digits only and every other text field trimmed; principal goes as a
    // boolean.
    corpo.put("cep", startup::ApenasDigitos(e.cep));
    corpo.put("endereco", aparado(e.endereco));
    corpo.put("numero", aparado(e.numero));
    corpo.put("complemento", aparado(e.complemento));
    corpo.put("cidade", aparado(e.cidade));
    corpo.put("uf", aparado(e.uf));
    corpo.put("bairro", aparado(e.bairro));
    corpo.put("ibge", aparado(e.ibge));
    corpo.put("tipo", aparado(e.tipo));
    corpo.put("pais", aparado(e.pais));
    corpo.put("principal", e.principal);

    startup::TRequisicao r;
    const bool ok =
        startup::chamarApi(r,
                           {"post", "relationship/person",
                            startup::encodePathSegment(aparado(pessoaId)) + "/address", corpo.toJson()},
                           waitFor);
    if (!ok) {
        dialogs::error(r.failureText("#002 Verifique sua conexão com internet: "));
        return -1;
    }
    // The new id must be a whole number above zero. A missing, fractional or non-positive id is
    // logged with the raw reply and reported as unconfirmed, giving -1 even though the request
    // succeeded.
    const startup::RowKey chave = startup::rowKey(r.RespostaJson.find("id"));
    if (!chave.whole() || chave.value <= 0) {
        startup::GravarLog("Cadastro de endereço sem id na resposta: " + r.Resposta);
        dialogs::error("O servidor não informou o código do novo endereço: cadastro não confirmado");
        return -1;
    }
    // The same body, now with the owner and the back office's id, becomes the local row, so the
    // local copy and the back office share the id.
    corpo.put("pessoa_id", aparado(pessoaId));
    corpo.put("id", chave.value);
    // Active at once: the delivery-address chooser lists only active addresses.
    corpo.put("ativo", true);
    try {
        startup::TConexao c;
        c.InserirJson("pessoas_endereco", corpo, false);
    } catch (const std::exception& erro) {
        // The back office has the address; the next data download brings it to this terminal.
        startup::GravarLog("Endereço " + std::to_string(chave.value) +
                           " cadastrado no servidor e não gravado "
                           "localmente: " +
                           erro.what());
        dialogs::warning("Endereço cadastrado no servidor (" + std::to_string(chave.value) +
                         "), mas não gravado neste terminal: " + erro.what());
    }
    // The id is returned whether or not the local insert worked, since the back office already
    // holds the address.
    return chave.value;
}

std::vector<EnderecoSelecao> EnderecosParaSelecao(int64_t clienteId) {
    startup::TConexao c;
    platform::db::Query& q = c.Qry;
    q.clearSql();
    // Every text column is trimmed and a blank tipo becomes "Sem Inf.". Only rows whose ativo
    // holds the text 'true' are listed. principal is sorted descending as text, so 'true' comes
    // before 'false' and blanks.
    q.setSql(
        "select trim(pe.principal) as principal, pe.id, "
        "case when trim(coalesce(pe.tipo, '')) = '' then 'Sem Inf.' else trim(pe.tipo) end as tipo, "
        "trim(pe.endereco) as endereco, trim(pe.numero) as numero, trim(pe.complemento) as complemento, "
        "trim(pe.bairro) as bairro, trim(pe.cep) as cep, trim(pe.cidade) as cidade, trim(pe.uf) as uf "
        "from pessoas_endereco pe where pe.pessoa_id = ? and pe.ativo = 'true' "
        "order by principal desc, pe.id");
    q.bind(1, clienteId);
    std::vector<EnderecoSelecao> lista;
    // Each row is copied into its own struct, so the list stays valid after the query is closed.
    for (q.open(); !q.eof(); q.next()) {
        EnderecoSelecao e;
        e.id = q.fieldByName("id").asInteger();
        e.principal = q.fieldByName("principal").asString();
        e.tipo = q.fieldByName("tipo").asString();
        e.endereco = q.fieldByName("endereco").asString();
        e.numero = q.fieldByName("numero").asString();
        e.complemento = q.fieldByName("complemento").asString();
        e.bairro = q.fieldByName("bairro").asString();
        e.cep = q.fieldByName("cep").asString();
        e.cidade = q.fieldByName("cidade").asString();
        e.uf = q.fieldByName("uf").asString();
        lista.push_back(std::move(e));
    }
    q.close();
    return lista;
}

}  // namespace pdv::accounts
