#include "startup/backoffice/model_request_http.h"

#include <QByteArray>

#include <fstream>
#include <system_error>

#include "platform/dialogs/dialogs.h"
#include "platform/http/gzip.h"
#include "platform/http/http.h"
#include "platform/text/ascii.h"
#include "startup/base/hosts.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"

namespace pdv::startup {

namespace http = platform::http;
namespace json = platform::json;
using platform::text::trimBlanks;

namespace {

std::string base64(const std::string& s) {
    return QByteArray::fromStdString(s).toBase64().toStdString();
}

// The reply's content coding: the first header whose name begins "content-encoding".
std::string codificacao(const http::Headers& headers) {
    for (const auto& [nome, valor] : headers) {
        if (nome.size() >= 16 &&
            json::equalsIgnoreCase(std::string_view(nome).substr(0, 16), "content-encoding")) {
            return platform::text::toLowerAscii(trimBlanks(valor));
        }
    }
    return {};
}

enum class Decodificacao { Texto, Gzip, NaoSuportada, NaoEhGzip };

constexpr const char* kNaoEhGzip = "a resposta do servidor não veio em gzip";

// Decision on the reply body: gzip when forced and the bytes are gzip, or when the reply says
// gzip; plain text when it says nothing or "identity"; any other coding is refused.
Decodificacao decidir(const std::string& ce, bool forceGzip, bool pareceGzip) {
    if (forceGzip) return pareceGzip ? Decodificacao::Gzip : Decodificacao::Texto;
    if (ce.empty() || ce == "identity") return Decodificacao::Texto;
    if (ce == "gzip" || ce == "x-gzip") return Decodificacao::Gzip;
    return Decodificacao::NaoSuportada;
}

// The reasons of a call that got no reply it could use. RegistrarFalha wrote the details to the
// program's log, which the reason given to the operator names.
constexpr const char* kVejaOLog = ". Consulte o log (log.txt)";

std::string semEnvio(const std::string& url) {
    return "a requisição para " + maskUrlForLog(url) + " não pôde ser enviada";
}

std::string semResposta(const std::string& url) {
    return "o servidor não respondeu (" + maskUrlForLog(url) + ")";
}

std::string ilegivel(const std::string& url) {
    return "a resposta do servidor (" + maskUrlForLog(url) + ") não pôde ser lida";
}

// The reason a reply fails that decodes to more than a REST call holds in memory.
std::string respostaGrandeDemais() {
    return "resposta descompactada maior que " + std::to_string(http::kMaxGunzipInMemory / (1024 * 1024)) +
           " MiB";
}

// As decidir, where the reply is an answer (2xx) with a body: forced to gzip, a body that is not
// gzip is refused. An empty body has nothing to decode, and a failed reply keeps its text for the
// message it carries.
Decodificacao decidirResposta(const std::string& ce, bool forceGzip, bool pareceGzip, bool respostaComCorpo) {
    if (forceGzip && !pareceGzip && respostaComCorpo) return Decodificacao::NaoEhGzip;
    return decidir(ce, forceGzip, pareceGzip);
}

}  // namespace

std::optional<std::string> textMember(const json::Object& objeto, std::string_view nome) {
    const json::Value* v = objeto.find(nome);
    if (!v || !v->isString() || trimBlanks(v->stringRef()).empty()) return std::nullopt;
    return v->stringRef();
}

struct TRequisicao::Envio {
    http::Request request;
};

void TRequisicao::AdicionarHeader(const std::string& nome, const std::string& valor) {
    auto& item = Header.Adicionar();
    item.Campo = nome;
    item.Valor = valor;
}

std::string TRequisicao::defaultBaseUrl() {
    return backofficeSettings().apiV1Desenvolvimento;
}

std::string TRequisicao::MontarUrl() const {
    std::string base(trimBlanks(UrlBase));
    if (base.empty()) base = defaultBaseUrl();
    std::string url;
    const std::string_view rota = trimBlanks(Rota);
    if (!rota.empty()) {
        url = base + std::string(rota) + "/" + std::string(trimBlanks(Recurso));
    } else {
        url = base + std::string(trimBlanks(Recurso));
    }
    if (!trimBlanks(Segmento).empty()) url += Segmento + "/";
    return url;
}

std::string TRequisicao::UrlParaLog(const std::string& url) {
    return maskUrlForLog(url);
}

TRequisicao::Envio TRequisicao::Preparar(std::function<void(int64_t, int64_t)> progresso) const {
    OutgoingRequest r(CallKind::Rest, Metodo.empty() ? std::string_view("post") : std::string_view(Metodo),
                      MontarUrl());
    r.progress(std::move(progresso));
    const bool comCorpo = !trimBlanks(Corpo).empty();
    r.bearer(Token);
    // The fixed headers go with every request, whatever its body: the content type too.
    r.header("Content-Type", "application/json");
    r.header("Accept-Encoding", "gzip");
    if (!Usuario.empty()) r.header("Authorization", "Basic " + base64(Usuario + ":" + Senha));
    for (std::size_t i = 0; i < Header.Count(); ++i)
        r.header(Header.Item(i).Campo, Header.Item(i).Valor);
    if (comCorpo) {
        // The body goes as its lines, each ended by CR LF.
        std::string corpo = Corpo;
        if (corpo.back() != '\n') corpo += "\r\n";
        r.body(std::move(corpo));
    }
    return Envio{r.build()};
}

void TRequisicao::RegistrarFalha(const std::string& url, const std::string& erro) {
    erroTransporte_ = erro;
    try {
        GravarLog("====================================");
        GravarLog("host " + UrlParaLog(url));
        GravarLog("Error Request : " + erro);
        GravarLog("response : " + Resposta);
    } catch (...) {
        // A request never raises, not even for a log that cannot be written.
    }
}

void TRequisicao::Falhar(bool parseJson, const std::string& url, const std::string& erro,
                         std::string semResposta) {
    Resposta.clear();
    TratarResposta(parseJson);
    RegistrarFalha(url, erro);
    semResposta_ = std::move(semResposta);
}

void TRequisicao::TratarResposta(bool parseJson) {
    RespostaJson.clear();
    if (!Resposta.empty() && Resposta.front() == '{') {
        if (!parseJson) return;
        try {
            RespostaJson = json::parseObject(Resposta);
        } catch (const std::exception& e) {
            try {
                GravarLog(std::string("Parse JSON: ") + e.what());
            } catch (...) {
            }
        }
        return;
    }
    RespostaJson.put("json_error", Resposta);
}

bool TRequisicao::Executar(bool parseJson, bool forceGzip, bool showUrl) {
    semResposta_.clear();
    erroTransporte_.clear();
    semConexao_ = false;
    Envio e;
    try {
        e = Preparar();
        if (showUrl) platform::dialogs::information(UrlParaLog(e.request.url));
    } catch (const std::exception& ex) {
        Status = 500;
        Falhar(parseJson, MontarUrl(), ex.what(), semEnvio(MontarUrl()));
        semConexao_ = true;
        return false;
    }
    http::Response resp = http::perform(e.request);
    if (!resp.transportOk()) {
        Status = 500;
        Falhar(parseJson, e.request.url, resp.error, semResposta(e.request.url));
        semConexao_ = true;
        return false;
    }
    Status = static_cast<int>(resp.status);
    const bool sucesso = Status >= 200 && Status <= 207;
    switch (decidirResposta(codificacao(resp.headers), forceGzip, http::isGzip(resp.body),
                            sucesso && !resp.body.empty())) {
        case Decodificacao::Texto:
            Resposta = std::move(resp.body);
            break;
        case Decodificacao::Gzip: {
            bool grandeDemais = false;
            auto texto = http::gunzip(resp.body, http::kMaxGunzipInMemory, &grandeDemais);
            if (!texto) {
                // A body that cannot be decoded is not an answer: the call fails.
                Falhar(parseJson, e.request.url,
                       grandeDemais ? respostaGrandeDemais() : "resposta gzip inválida",
                       ilegivel(e.request.url));
                return false;
            }
            Resposta = std::move(*texto);
            break;
        }
        case Decodificacao::NaoSuportada:
            Falhar(parseJson, e.request.url,
                   "codificação da resposta não suportada: " + codificacao(resp.headers),
                   ilegivel(e.request.url));
            return false;
        case Decodificacao::NaoEhGzip:
            Falhar(parseJson, e.request.url, kNaoEhGzip, ilegivel(e.request.url));
            return false;
    }
    TratarResposta(parseJson);
    return sucesso;
}

bool TRequisicao::ExecuteToFile(const std::filesystem::path& destino, bool forceGzip,
                                std::function<void(int64_t, int64_t)> progresso) {
    namespace fs = std::filesystem;
    semResposta_.clear();
    erroTransporte_.clear();
    Envio e;
    try {
        e = Preparar(std::move(progresso));
    } catch (const std::exception& ex) {
        Status = 500;
        Falhar(true, MontarUrl(), ex.what(), semEnvio(MontarUrl()));
        return false;
    }
    fs::path bruto = destino;
    bruto += ".download";
    http::Response resp = http::download(e.request, bruto);
    if (!resp.transportOk()) {
        Status = 500;
        Falhar(true, e.request.url, resp.error, semResposta(e.request.url));
        return false;
    }
    Status = static_cast<int>(resp.status);
    if (!resp.isSuccess() || Status > 207) {
        std::error_code ec;
        fs::remove(bruto, ec);
        auto texto = http::isGzip(resp.body) ? http::gunzip(resp.body) : std::nullopt;
        Resposta = texto ? std::move(*texto) : std::move(resp.body);
        TratarResposta(true);
        return false;
    }
    Resposta.clear();
    TratarResposta(true);
    std::string erro;
    bool ok = true;
    std::error_code ec;
    bool pareceGzip = false;
    bool comCorpo = false;
    {
        std::ifstream in(bruto, std::ios::binary);
        char magic[2] = {};
        in.read(magic, 2);
        comCorpo = in.gcount() > 0;
        pareceGzip = in.gcount() == 2 && http::isGzip(std::string_view(magic, 2));
    }
    switch (decidirResposta(codificacao(resp.headers), forceGzip, pareceGzip, comCorpo)) {
        case Decodificacao::Texto:
            fs::permissions(bruto, fs::perms::owner_read | fs::perms::owner_write, ec);
            fs::rename(bruto, destino, ec);
            if (ec) {
                ok = false;
                erro = "não foi possível gravar " + destino.string() + ": " + ec.message();
            }
            break;
        case Decodificacao::Gzip:
            ok = http::gunzipFile(bruto, destino, erro);
            break;
        case Decodificacao::NaoSuportada:
            ok = false;
            erro = "codificação da resposta não suportada: " + codificacao(resp.headers);
            break;
        case Decodificacao::NaoEhGzip:
            ok = false;
            erro = kNaoEhGzip;
            break;
    }
    fs::remove(bruto, ec);
    if (!ok) {
        RegistrarFalha(e.request.url, erro);
        semResposta_ = ilegivel(e.request.url);
        return false;
    }
    return true;
}

std::string TRequisicao::LerMensagem() const {
    try {
        json::Object o = json::parseObject(Resposta);
        return o["msg"].asString();
    } catch (const std::exception&) {
        return Resposta;
    }
}

std::string TRequisicao::failureReason() const {
    if (!semResposta_.empty()) return semResposta_ + kVejaOLog;
    if (auto msg = textMember(RespostaJson, "msg")) return *msg;
    return "o servidor respondeu com o status HTTP " + std::to_string(Status);
}

std::string TRequisicao::failureDetail() const {
    if (!semResposta_.empty()) return semResposta_ + ": " + erroTransporte_;
    if (!platform::text::trimBlanks(Resposta).empty()) return Resposta;
    return failureReason();
}

std::string TRequisicao::replyOrReason() const {
    return platform::text::trimBlanks(Resposta).empty() ? failureReason() : Resposta;
}

std::string TRequisicao::failureText(std::string_view prefixo, std::string_view sufixo) const {
    if (auto msg = textMember(RespostaJson, "msg")) return *msg;
    if (RespostaJson.empty()) {
        // A call that did not read its reply as JSON still says the back office's message.
        try {
            if (auto msg = textMember(json::parseObject(Resposta), "msg")) return *msg;
        } catch (const std::exception&) {
            // not an object: the reply as it came
        }
    }
    return std::string(prefixo) + replyOrReason() + std::string(sufixo);
}

void TRequisicao::MostrarMensagem() const {
    platform::dialogs::information(failureText());
}

json::Value TRequisicao::TextoParaJson(const std::string& texto) {
    return json::parse(texto);
}

void TRequisicao::CarregarDataSetValor(platform::table::Table& tabela, const json::Value& v) {
    if (v.isArray()) {
        tabela.loadJson(v.asArray());
    } else if (v.isObject()) {
        json::Array uma;
        uma.add(v);
        tabela.loadJson(uma);
    }
}

void TRequisicao::CarregarDataSet(platform::table::Table& tabela, const json::Value* valor) {
    if (valor) {
        CarregarDataSetValor(tabela, *valor);
    } else if (const json::Value* resultado = RespostaJson.find("resultado")) {
        CarregarDataSetValor(tabela, *resultado);
    } else {
        CarregarDataSetValor(tabela, TextoParaJson(Resposta));
    }
}

void TRequisicao::CarregarDataSetTexto(platform::table::Table& tabela, const std::string& texto) {
    CarregarDataSetValor(tabela, TextoParaJson(texto));
}

}  // namespace pdv::startup
