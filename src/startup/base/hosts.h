// Where the back office is: the host addresses, the channel token and the request-signing key
// (settings of conf.ini [backoffice], defaults below), and which host set is in use.
#pragma once

#include <atomic>
#include <string>

namespace pdv::startup {

enum HostKind { HostApiV1 = 0, HostApi = 1, HostPdv = 2 };

// The settings of conf.ini [backoffice]; read again whenever conf.ini changes.
struct ConfiguracaoBackoffice {
    std::string apiProducao = "https://api.tobrik.example/";
    std::string apiV1Producao = "https://apiv1.tobrik.example/";
    std::string apiDesenvolvimento = "https://api-dev.tobrik.example/";
    std::string apiV1Desenvolvimento = "https://apiv1-dev.tobrik.example/";
    std::string pdv = "https://pdv.tobrik.example/";
    std::string arquivos = "https://arquivos.tobrik.example/";
    std::string downloads = "https://downloads.tobrik.example/";  // download host (support files)
    std::string caArquivo;  // extra CA bundle for a back office with a private CA
    std::string canalToken = "5f2b8c1e9a7d4e3f8b6c0a1d2e4f6a8b";
    std::string chaveAssinatura = "3c9e7a52-1b4d-4f8e-9a6c-2d7e5b8f1a40";
};
ConfiguracaoBackoffice ConfigBackoffice();

// The production host set is in use unless conf.ini [geral] teste is "true" (any case); set by
// the login window.
extern std::atomic<bool> Producao;
void LerProducao();

// The base URL of a host kind in the current set, ending in "/"; kind 0 ends in "/api/v1/".
// Another kind leaves the text as it was (the overload without text gives "").
void UrlApi(int tipo, std::string& url);
std::string UrlApi(int tipo);
// The file-storage host's root, ending in "/".
std::string UrlArquivos();
// The download host's root, ending in "/".
std::string UrlDownloads();

}  // namespace pdv::startup
