/*
 * Reads the back office settings from conf.ini and builds from them the API base URLs, the session
 * token and the program's self-update. ConfigBackoffice caches the [backoffice] section and
 * rereads it only when the file's path or write time changes; UrlApi picks production or
 * development hosts from Producao, which LerProducao sets. ObterToken renews the session token
 * under one lock, at most once per six hours while renewals succeed, and VerificarVersao compares
 * the announced version and then runs the installed update window or BaixarAtualizacao. The clock
 * and the update window are replaceable hooks, each behind its own mutex.
 */
#include "startup/backoffice.h"

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "platform/http/http.h"
#include "platform/ini/ini.h"
#include "platform/paths/paths.h"
#include "platform/text/ascii.h"
#include "startup/model_request_http.h"
#include "startup/rotinas.h"
#include "startup/tobrik_pdv_sessao.h"

namespace pdv::startup {

namespace fs = std::filesystem;

// Production until LerProducao reads conf.ini; atomic because UrlApi reads it on any thread.
std::atomic<bool> Producao{true};

namespace {

// Trims and ensures one trailing slash so routes can be appended directly; e.g. " base " becomes
// "base/", and an empty URL stays empty.
std::string comBarra(std::string url) {
    url = std::string(platform::text::trimBlanks(url));
    if (!url.empty() && url.back() != '/') url += '/';
    return url;
}

std::mutex configMutex;
ConfiguracaoBackoffice configCache;
// configArquivo and configLida identify the cached read; configValida stays false after a failed
// stat so the next call reads again.
fs::file_time_type configLida{};
fs::path configArquivo;
bool configValida = false;

std::mutex relogioMutex;
std::function<QDateTime()> relogio;

std::mutex janelaMutex;
std::function<bool()> janelaAtualizacao;

// One renewal at a time; the moment after which the token is renewed.
std::mutex tokenMutex;
// Invalid until the first renewal attempt.
QDateTime validadeToken;

}  // namespace

ConfiguracaoBackoffice ConfigBackoffice() {
    const fs::path arquivo = ArquivoConf();
    std::error_code ec;
    const auto quando = fs::last_write_time(arquivo, ec);
    std::lock_guard lock(configMutex);
    // The cache is used only for the same path with an unchanged write time; a stat error always
    // leads to a fresh read that yields defaults.
    if (configValida && arquivo == configArquivo && !ec && quando == configLida) return configCache;
    ConfiguracaoBackoffice c;
    if (!ec) {
        try {
            platform::ini::IniFile ini(arquivo);
            auto ler = [&](const char* chave, std::string& valor) {
                // The field's current value is the default, so a missing key keeps the struct's
                // initial value.
                valor = ini.readString("backoffice", chave, valor);
            };
            ler("api_producao", c.apiProducao);
            ler("api_v1_producao", c.apiV1Producao);
            ler("api_desenvolvimento", c.apiDesenvolvimento);
            ler("api_v1_desenvolvimento", c.apiV1Desenvolvimento);
            ler("pdv", c.pdv);
            ler("arquivos", c.arquivos);
            ler("downloads", c.downloads);
            ler("ca_arquivo", c.caArquivo);
            ler("canal_token", c.canalToken);
            ler("chave_assinatura", c.chaveAssinatura);
        } catch (const std::exception& e) {
            GravarLog(std::string("conf.ini: ") + e.what());
        }
    }
    // Only the URL fields get the trailing slash; caArquivo, canalToken and chaveAssinatura are
    // kept as read.
    for (std::string* url : {&c.apiProducao, &c.apiV1Producao, &c.apiDesenvolvimento, &c.apiV1Desenvolvimento,
                             &c.pdv, &c.arquivos, &c.downloads}) {
        *url = comBarra(*url);
    }
    configCache = c;
    configArquivo = arquivo;
    // On a stat error the cache is marked invalid, so the defaults returned now are not reused.
    configLida = ec ? fs::file_time_type{} : quando;
    configValida = !ec;
    return c;
}

void LerProducao() {
    // Only "true" in [geral] teste, in any case, switches to development hosts; a missing key or
    // any other value keeps production.
    Producao = platform::text::toLowerAscii(LerConf("geral", "teste")) != "true";
}

void UrlApi(int tipo, std::string& url) {
    const ConfiguracaoBackoffice c = ConfigBackoffice();
    const bool producao = Producao;
    // An unknown tipo leaves url unchanged; the returning overload then gives an empty string.
    switch (tipo) {
        case HostApiV1:
            // Relies on comBarra's trailing slash before "api/v1/".
            url = (producao ? c.apiV1Producao : c.apiV1Desenvolvimento) + "api/v1/";
            break;
        case HostApi:
            url = producao ? c.apiProducao : c.apiDesenvolvimento;
            break;
        case HostPdv:
            url = c.pdv;
            break;
        default:
            break;
    }
}

std::string UrlApi(int tipo) {
    std::string url;
    UrlApi(tipo, url);
    return url;
}

std::string UrlArquivos() {
    return ConfigBackoffice().arquivos;
}

std::string UrlDownloads() {
    return ConfigBackoffice().downloads;
}

void DefinirRelogio(std::function<QDateTime()> r) {
    std::lock_guard lock(relogioMutex);
    relogio = std::move(r);
}

QDateTime Agora() {
    std::function<QDateTime()> r;
    {
        std::lock_guard lock(relogioMutex);
        r = relogio;
    }
    // The hook is copied under the lock and called outside it, so a slow clock does not hold
    // relogioMutex.
    return r ? r() : QDateTime::currentDateTime();
}

std::string ObterToken() {
    std::lock_guard lock(tokenMutex);
    TSessao& sessao = Sessao();
    const QDateTime agora = Agora();
    // The cached token is reused while it is non-empty and the clock has not passed validadeToken.
    if (!sessao.Token().empty() && validadeToken.isValid() && agora <= validadeToken) return sessao.Token();
    // Set to now before the request, so after a failed attempt any later moment lies past it and
    // the next call tries again.
    validadeToken = agora;
    try {
        TRequisicao r;
        r.Metodo = "get";
        r.UrlBase = UrlApi(HostApi);
        r.Rota = "auth/token";
        r.Usuario = sessao.UsuarioEmail;
        r.Senha = sessao.UsuarioSenha;
        r.AdicionarHeader("pdv-token", sessao.TokenRemoto);
        r.AdicionarHeader("canal-token", ConfigBackoffice().canalToken);
        if (r.Executar(true)) {
            sessao.DefinirToken(r.RespostaJson["jwt_token"].asString());
            // Six hours from the start of the request; e.g. a renewal at 10:00 keeps the token
            // until 16:00.
            validadeToken = validadeToken.addSecs(6 * 3600);
        }
    } catch (const std::exception& e) {
        // The reply of this route carries the token: it is never logged.
        GravarLog(std::string("ObterToken: ") + e.what());
    }
    // After a failed renewal this is the previous token, or empty if there was none.
    return sessao.Token();
}

void DefinirJanelaAtualizacao(std::function<bool()> janela) {
    std::lock_guard lock(janelaMutex);
    janelaAtualizacao = std::move(janela);
}

bool VerificarVersao(std::string& versao) {
    TRequisicao r;
    r.Metodo = "get";
    r.UrlBase = UrlApi(HostApi);
    r.Rota = "general/pdv/app/version";
    r.AdicionarHeader("app", "pdv");
    if (!r.Executar(true)) return false;
    const std::string anunciada = r.RespostaJson["versao"].asString();
    // Any difference, older or newer, leads to an update.
    if (anunciada == versao) return false;

    std::function<bool()> janela;
    {
        std::lock_guard lock(janelaMutex);
        janela = janelaAtualizacao;
    }
    bool sucesso = false;
    // An installed window performs the update and reports success; without one the download runs
    // silently and only its error is logged.
    if (janela) {
        sucesso = janela();
    } else {
        std::string erro;
        sucesso = BaixarAtualizacao({}, erro);
        if (!sucesso) GravarLog("Atualização: " + erro);
    }
    if (!sucesso) return false;
    // versao changes only after the program file was replaced.
    versao = anunciada;
    return true;
}

bool BaixarAtualizacao(std::function<void(int64_t, int64_t)> progresso, std::string& erro) {
    const fs::path pasta = platform::paths::applicationFolder();
    const fs::path programa = pasta / "pdv";
    // The download lands in new_pdv, so a failed or partial download leaves pdv untouched.
    const fs::path novo = pasta / "new_pdv";
    const fs::path antigo = pasta / "old_pdv";

    platform::http::Request req;
    req.url = UrlArquivos() + "atualizacao/new_pdv";
    req.headers = {{"Accept", "*/*"}, {"User-Agent", "TobrikPDV/1.0"}};
    req.connectTimeoutMs = 15000;
    req.idleTimeoutMs = 90000;
    req.caFile = ConfigBackoffice().caArquivo;
    req.followRedirects = true;
    if (progresso) {
        req.progress = [progresso](int64_t now, int64_t total) {
            progresso(now, total);
            return true;
        };
    }
    platform::http::Response resp = platform::http::download(req, novo);
    if (!resp.isSuccess()) {
        erro = resp.transportOk() ? "HTTP " + std::to_string(resp.status) + " ao baixar " + req.url
                                  : "Falha ao baixar " + req.url + ": " + resp.error;
        return false;
    }
    std::error_code ec;
    // rwxr-xr-x, so the downloaded program can be run.
    fs::permissions(novo,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    // The previous program is kept as old_pdv; the new one takes its place in one rename, so
    // there is a whole program file at every moment.
    fs::remove(antigo, ec);
    if (fs::exists(programa)) {
        // A hard link keeps the old program without copying it; a copy is made when linking fails.
        fs::create_hard_link(programa, antigo, ec);
        if (ec) fs::copy_file(programa, antigo, fs::copy_options::overwrite_existing, ec);
    }
    fs::rename(novo, programa, ec);
    if (ec) {
        erro = "não foi possível substituir " + programa.string() + ": " + ec.message();
        // After a failed rename the download is removed and pdv stays as it was.
        fs::remove(novo, ec);
        return false;
    }
    return true;
}

void TDownFile::Baixar() {
    // A blank Pasta means there is nothing to do.
    std::string pasta(platform::text::trimBlanks(Pasta));
    if (pasta.empty()) return;
    std::error_code ec;
    fs::create_directories(pasta, ec);
    const std::string arquivo(platform::text::trimBlanks(Arquivo));
    // With SomenteSeFaltar an existing file is kept; otherwise it is fetched again, and a blank
    // Link or a failed download throws.
    if (!SomenteSeFaltar || !fs::exists(fs::path(pasta) / arquivo)) {
        if (platform::text::trimBlanks(Link).empty()) {
            throw std::runtime_error("Link de download não informado para " + Arquivo);
        }
        std::string erro;
        if (!BaixarArquivo(std::string(platform::text::trimBlanks(Link)), arquivo, pasta, erro)) {
            throw std::runtime_error("Download falhou: " + erro);
        }
    }
}

}  // namespace pdv::startup
