// How the terminal proves who it is and keeps itself current: the bearer token and its renewal,
// the version check with the self-update, and plain file downloads into a folder. Where the back
// office is lives in hosts.h.
#pragma once

#include <QDateTime>

#include <atomic>
#include <functional>
#include <string>

#include "platform/format/shop_clock.h"
#include "platform/seam/seam.h"
#include "startup/base/hosts.h"

namespace pdv::startup {

class TRequisicao;

// Runs a blocking piece of work (calls to the back office) and returns when it is done, passing
// on what it raised. A window hands in one that runs the work in a worker while its wait window
// is shown and its events go on; left empty, the work runs in place.
using WaitFor = std::function<void(const std::function<void()>& work)>;
inline void runWaiting(const WaitFor& waitFor, const std::function<void()>& work) {
    if (waitFor)
        waitFor(work);
    else
        work();
}

// The bearer token, renewed through auth/token when empty or older than 6 hours. One renewal
// at a time; a failed renewal is tried again at the next call.
std::string ObterToken();

// One call of the back office with the bearer token: the method, the host kind, the route, the
// resource and the body. Headers and a trailing segment are set on the request before the call.
struct ChamadaApi {
    std::string metodo;
    std::string rota;
    std::string recurso{};
    std::string corpo{};
    HostKind host = HostApi;
    bool lerJson = true;  // a reply beginning with "{" is parsed into RespostaJson
};

// Runs the call through waitFor under the hourglass. The token (ObterToken) is asked inside the
// wait, since renewing it is a call of its own. True when the back office answered with success;
// the request then holds the reply, and after a failure r.failureText() says why.
bool chamarApi(TRequisicao& r, const ChamadaApi& chamada, const WaitFor& waitFor);

// A call of the main API host with the bearer token (ObterToken, which may itself ask the back
// office for one): method, host, token and route set; the caller adds the rest and executes it.
// For calls already inside a wait of their own; any other call goes through chamarApi.
void prepararRequisicaoApi(TRequisicao& r, const std::string& metodo, const std::string& rota);
// Now at the company's offset (the shop clock, platform/format/shop_clock.h): its date and time
// are the shop's wall clock; as a moment it compares with any other.
QDateTime Agora();

// Asks the back office for the announced version. True when it differs from versao and the
// program was replaced by the new one; versao then holds the announced version. A check that
// fails (no reply, a refusal, a reply without a version) is logged with its reason and changes
// nothing. The calls run through waitFor; the update window, when a new version is announced,
// is shown on the calling thread and runs its own download.
bool VerificarVersao(std::string& versao, const WaitFor& waitFor = {});

namespace seams {
// The instant the shop clock reads as now; tests move it. Empty: the system clock.
inline auto& clock = platform::format::seams::clock;
// Shows the update window, which runs BaixarAtualizacao; returns whether the program file was
// replaced. Empty: the download runs without a window.
inline platform::seam::Seam<bool()> updateWindow{"updateWindow"};
}  // namespace seams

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
