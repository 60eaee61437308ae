// One call to the back office.
//
// The caller creates a request, fills the base URL, route, resource, method, credentials, extra
// headers and body, runs Executar, reads the status, the reply text and the reply JSON, and
// frees it. Success is status 200 to 207. A reply that is not a JSON object is kept whole under
// the member "json_error". Executar never raises; a transport failure gives status 500 and an
// empty reply. Usable from any thread (one request object per thread at a time). On a thread that
// holds a StopRequestsOnFlag (outgoing_request.h), a raised flag cuts the call: a transport failure.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"
#include "platform/table/table.h"

namespace pdv::startup {

class THeaderItens {
  public:
    std::string Campo;  // header name
    std::string Valor;  // header value
};

// The extra headers, sent after the fixed ones in the order they were added.
class THeader {
  public:
    THeaderItens& Adicionar() { return itens_.emplace_back(); }
    THeaderItens& Item(std::size_t i) { return itens_.at(i); }
    const THeaderItens& Item(std::size_t i) const { return itens_.at(i); }
    std::size_t Count() const { return itens_.size(); }
    void Limpar() { itens_.clear(); }

  private:
    std::vector<THeaderItens> itens_;
};

// The member's text when it is a string with more than blanks in it; nothing when it is missing
// or any other kind of value (object, array, number, boolean, null). A reply's tokens, versions
// and messages are read through this.
std::optional<std::string> textMember(const platform::json::Object& objeto, std::string_view nome);

class TRequisicao {
  public:
    TRequisicao() = default;

    std::string Usuario;   // Basic authorisation user; no Basic header when empty
    std::string Senha;     // Basic authorisation password
    std::string Corpo;     // request body (JSON text); sent only when it is not blank
    std::string Recurso;   // resource part of the URL
    std::string Segmento;  // optional trailing segment
    THeader Header;
    std::string Metodo = "post";  // sent upper-cased
    std::string Resposta;         // reply body as text, after gzip decoding
    int Status = 0;               // HTTP status of the reply (500 when no reply came)
    platform::json::Object RespostaJson;
    std::string Rota;     // route part of the URL
    std::string Token;    // bearer token; "Authorization: Bearer" when not blank
    std::string UrlBase;  // base URL, normally UrlApi(kind), ending in "/"

    void AdicionarHeader(const std::string& nome, const std::string& valor);
    std::string MontarUrl() const;

    // Sends the request; true exactly when Status is 200 to 207.
    // parseJson: a reply beginning with "{" is parsed into RespostaJson.
    // forceGzip: the reply is decoded as gzip when its bytes are gzip, whatever its headers say;
    // a 2xx reply whose body is not gzip then fails (an empty body is taken as it is). A gzip
    // body that decodes to more than platform::http::kMaxGunzipInMemory fails the call: large
    // replies go through ExecuteToFile.
    // showUrl: the URL (tokens masked) is shown in a message box first.
    bool Executar(bool parseJson = true, bool forceGzip = false, bool showUrl = false);

    // Like Executar, for large replies: the (decoded) body is streamed into the file instead of
    // Resposta, and the file is replaced only by a whole 2xx reply (forced to gzip, one whose body
    // is not gzip fails). A failed reply's text is still put in Resposta. progress gets the
    // compressed bytes received so far and the total.
    bool ExecuteToFile(const std::filesystem::path& destino, bool forceGzip,
                       std::function<void(int64_t, int64_t)> progresso = {});

    // The reply's member "msg" shown in a plain box; the raw reply when it is not a JSON object.
    void MostrarMensagem() const;
    std::string LerMensagem() const;

    // Why the last call failed, in words for the operator: the back office's own message ("msg")
    // when the reply carries one as text; else that no reply came or that it could not be read
    // (with the URL, tokens masked, and the log that holds the details); else the reply's status.
    std::string failureReason() const;
    // The same for a log line: the reply's text when one came; else the transport's own words in
    // place of the pointer to log.txt.
    std::string failureDetail() const;
    // The reply's text when one came, else failureReason(): what a failure message ends with.
    std::string replyOrReason() const;
    // What a failed call shows the operator: the back office's "msg" when the reply carries one as
    // text; else replyOrReason() between the operation's own words before and after it (either may
    // be empty).
    std::string failureText(std::string_view prefixo = {}, std::string_view sufixo = {}) const;
    // The last Executar reached no back office: the call could not be sent, or no reply came (a
    // transport failure). A reply of any status, readable or not, is not this.
    bool SemConexao() const { return semConexao_; }

    // Loads JSON rows into the table, matching members to fields by name: the given value, else
    // the reply's member "resultado", else the whole reply text.
    void CarregarDataSet(platform::table::Table& tabela, const platform::json::Value* valor = nullptr);
    static void CarregarDataSetTexto(platform::table::Table& tabela, const std::string& texto);
    // The rows of a value: an array's objects, or one object as a one-row list (else nothing).
    static void CarregarDataSetValor(platform::table::Table& tabela, const platform::json::Value& valor);
    static platform::json::Value TextoParaJson(const std::string& texto);

    // The URL as it may be logged or shown (maskUrlForLog): path segments that look like tokens
    // keep their first four characters.
    static std::string UrlParaLog(const std::string& url);

    // The development API-v1 host's root, used when no base URL is set.
    static std::string defaultBaseUrl();

  private:
    // Set when a call got no reply it could use; failureReason() gives it.
    std::string semResposta_;
    std::string erroTransporte_;  // the transport's words for it
    bool semConexao_ = false;

    struct Envio;
    Envio Preparar(std::function<void(int64_t, int64_t)> progresso = {}) const;
    void TratarResposta(bool parseJson);
    void RegistrarFalha(const std::string& url, const std::string& erro);
    // A call without a usable reply: no reply text, the failure logged for the URL, and what
    // failureReason() says.
    void Falhar(bool parseJson, const std::string& url, const std::string& erro, std::string semResposta);
};

}  // namespace pdv::startup
