// Where the back office is: the host addresses, the channel token and the request-signing key
// (conf.ini [backoffice], with the defaults of the settings table), and which host set is in use.
#pragma once

#include <atomic>
#include <string>

namespace pdv::startup {

enum HostKind { HostApiV1 = 0, HostApi = 1, HostPdv = 2 };

// The keys of conf.ini [backoffice] (see settings.h); host roots end in "/".
struct BackofficeSettings {
    std::string apiProducao;
    std::string apiV1Producao;
    std::string apiDesenvolvimento;
    std::string apiV1Desenvolvimento;
    std::string pdv;
    std::string arquivos;
    std::string downloads;   // download host (support files)
    std::string resolvedor;  // the stored files' address resolver
    std::string caArquivo;   // extra CA bundle for a back office with a private CA
    std::string canalToken;
    std::string chaveAssinatura;
};
// Read again whenever conf.ini changes; the table's defaults when it is missing.
BackofficeSettings backofficeSettings();

// The production host set is in use unless conf.ini [geral] teste is "true" (any case); set by
// the login window.
extern std::atomic<bool> Producao;
void readHostSet();

// The base URL of a host kind in the current set, ending in "/"; kind 0 ends in "/api/v1/".
// Another kind leaves the text as it was (the overload without text gives "").
void UrlApi(int tipo, std::string& url);
std::string UrlApi(int tipo);
// The file-storage host's root, ending in "/".
std::string fileHostRoot();
// The download host's root, ending in "/".
std::string downloadHostRoot();
// The root of the resolver of stored files' download addresses, ending in "/".
std::string resolverHostRoot();

}  // namespace pdv::startup
