// Where the back office is and how the terminal proves who it is: the host addresses, the
// channel token, the request-signing key (all settings of conf.ini [backoffice], defaults below),
// the bearer token and its renewal, the version check with the self-update, and plain file
// downloads into a folder.
#pragma once

#include <QDateTime>

#include <atomic>
#include <functional>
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

// The bearer token, renewed through auth/token when empty or older than 6 hours. One renewal
// at a time; a failed renewal is tried again at the next call.
std::string ObterToken();
// The clock the token's age is measured by (tests move it).
void DefinirRelogio(std::function<QDateTime()> relogio);
QDateTime Agora();

// Asks the back office for the announced version. True when it differs from versao and the
// program was replaced by the new one; versao then holds the announced version.
bool VerificarVersao(std::string& versao);

// Shows the update window (the start-up windows set it); it returns whether the program file
// was replaced. Without one the download runs without a window.
void DefinirJanelaAtualizacao(std::function<bool()> janela);

// Downloads the new program from the file-storage host and puts it in place of the running one
// ("pdv"; the previous copy is kept as "old_pdv"). The program file changes only when the new
// file came whole: a temporary file is renamed over it. progress gets bytes received and total.
bool BaixarAtualizacao(std::function<void(int64_t, int64_t)> progresso, std::string& erro);

// One file to fetch into a folder.
class TDownFile {
  public:
    std::string Pasta;
    std::string Link;
    std::string Arquivo;
    bool SomenteSeFaltar = true;  // fetch only when the file is not there yet

    // Raises std::runtime_error "Link de download não informado para <file>" or
    // "Download falhou: <reason>".
    void Baixar();
};

}  // namespace pdv::startup
