#include "startup/base/hosts.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/ini/ini.h"
#include "platform/text/ascii.h"
#include "startup/base/rotinas.h"

namespace pdv::startup {

namespace fs = std::filesystem;

std::atomic<bool> Producao{true};

namespace {

std::string comBarra(std::string url) {
    url = std::string(platform::text::trimBlanks(url));
    if (!url.empty() && url.back() != '/') url += '/';
    return url;
}

std::mutex configMutex;
BackofficeSettings configCache;
fs::file_time_type configLida{};
fs::path configArquivo;
bool configValida = false;

}  // namespace

BackofficeSettings backofficeSettings() {
    const fs::path arquivo = confFilePath();
    std::error_code ec;
    const auto quando = fs::last_write_time(arquivo, ec);
    std::lock_guard lock(configMutex);
    if (configValida && arquivo == configArquivo && !ec && quando == configLida) return configCache;
    std::optional<platform::ini::IniFile> ini;
    if (!ec) {
        try {
            ini.emplace(arquivo);
        } catch (const std::exception& e) {
            GravarLog(std::string("conf.ini: ") + e.what());
        }
    }
    auto ler = [&](const Setting& chave) {
        return ini ? ini->readString(chave.section, chave.key, chave.textDefault)
                   : std::string(chave.textDefault);
    };
    BackofficeSettings c;
    c.apiProducao = ler(setting("backoffice", "api_producao"));
    c.apiV1Producao = ler(setting("backoffice", "api_v1_producao"));
    c.apiDesenvolvimento = ler(setting("backoffice", "api_desenvolvimento"));
    c.apiV1Desenvolvimento = ler(setting("backoffice", "api_v1_desenvolvimento"));
    c.pdv = ler(setting("backoffice", "pdv"));
    c.arquivos = ler(setting("backoffice", "arquivos"));
    c.downloads = ler(setting("backoffice", "downloads"));
    c.resolvedor = ler(setting("backoffice", "resolvedor"));
    c.caArquivo = ler(setting("backoffice", "ca_arquivo"));
    c.canalToken = ler(setting("backoffice", "canal_token"));
    c.chaveAssinatura = ler(setting("backoffice", "chave_assinatura"));
    for (std::string* url : {&c.apiProducao, &c.apiV1Producao, &c.apiDesenvolvimento, &c.apiV1Desenvolvimento,
                             &c.pdv, &c.arquivos, &c.downloads, &c.resolvedor}) {
        *url = comBarra(*url);
    }
    configCache = c;
    configArquivo = arquivo;
    configLida = ec ? fs::file_time_type{} : quando;
    configValida = !ec;
    return c;
}

void readHostSet() {
    Producao = platform::text::toLowerAscii(LerConf(setting("geral", "teste"))) != "true";
}

void UrlApi(int tipo, std::string& url) {
    const BackofficeSettings c = backofficeSettings();
    const bool producao = Producao;
    switch (tipo) {
        case HostApiV1:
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

std::string fileHostRoot() {
    return backofficeSettings().arquivos;
}

std::string downloadHostRoot() {
    return backofficeSettings().downloads;
}

std::string resolverHostRoot() {
    return backofficeSettings().resolvedor;
}

}  // namespace pdv::startup
