#include "startup/base/hosts.h"

#include <filesystem>
#include <mutex>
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
ConfiguracaoBackoffice configCache;
fs::file_time_type configLida{};
fs::path configArquivo;
bool configValida = false;

}  // namespace

ConfiguracaoBackoffice ConfigBackoffice() {
    const fs::path arquivo = ArquivoConf();
    std::error_code ec;
    const auto quando = fs::last_write_time(arquivo, ec);
    std::lock_guard lock(configMutex);
    if (configValida && arquivo == configArquivo && !ec && quando == configLida) return configCache;
    ConfiguracaoBackoffice c;
    if (!ec) {
        try {
            platform::ini::IniFile ini(arquivo);
            auto ler = [&](const char* chave, std::string& valor) {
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
    for (std::string* url : {&c.apiProducao, &c.apiV1Producao, &c.apiDesenvolvimento, &c.apiV1Desenvolvimento,
                             &c.pdv, &c.arquivos, &c.downloads}) {
        *url = comBarra(*url);
    }
    configCache = c;
    configArquivo = arquivo;
    configLida = ec ? fs::file_time_type{} : quando;
    configValida = !ec;
    return c;
}

void LerProducao() {
    Producao = platform::text::toLowerAscii(LerConf("geral", "teste")) != "true";
}

void UrlApi(int tipo, std::string& url) {
    const ConfiguracaoBackoffice c = ConfigBackoffice();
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

std::string UrlArquivos() {
    return ConfigBackoffice().arquivos;
}

std::string UrlDownloads() {
    return ConfigBackoffice().downloads;
}

}  // namespace pdv::startup
