/*
 * Talks to the back office for the terminal. ObterToken keeps the session's bearer token and
 * renews it through auth/token. prepararRequisicaoApi and chamarApi fill a request with the API
 * host and that token. VerificarVersao compares the announced version and, on a difference, has
 * the update window or BaixarAtualizacao replace the program file. TDownFile fetches one file into
 * a folder. The expiry moment validadeToken is file-level state shared by every ObterToken caller
 * under tokenMutex. Calls that may block go through runWaiting, so a window can keep its events
 * going.
 */
#include "startup/backoffice/backoffice.h"

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "platform/http/http.h"
#include "platform/ini/ini.h"
#include "platform/paths/paths.h"
#include "platform/text/ascii.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/screen_cursor.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::startup {

namespace fs = std::filesystem;

namespace {

// One renewal at a time; the moment after which the token is renewed.
std::mutex tokenMutex;
// Invalid until the first renewal attempt; afterwards it is either the attempt's start time
// (failure) or that time plus 6 hours (success).
QDateTime validadeToken;

}  // namespace

QDateTime Agora() {
    return platform::format::shopNow();
}

std::string ObterToken() {
    std::lock_guard lock(tokenMutex);
    TSessao& sessao = Sessao();
    const QDateTime agora = Agora();
    // A token renewed at 08:00 is reused through 14:00 inclusive; a call at 14:00:01 renews it.
    if (!sessao.Token().empty() && validadeToken.isValid() && agora <= validadeToken) return sessao.Token();
    // The 6 hours count from before the request is sent. After a failure it stays at this moment,
    // so any later call tries again.
    validadeToken = agora;
    try {
        TRequisicao r;
        r.Metodo = "get";
        r.UrlBase = UrlApi(HostApi);
        r.Rota = "auth/token";
        // The renewal logs in with the session operator's e-mail and password, plus the terminal
        // token and channel token headers.
        r.Usuario = sessao.UsuarioEmail;
        r.Senha = sessao.UsuarioSenha;
        r.AdicionarHeader("pdv-token", sessao.TokenRemoto());
        r.AdicionarHeader("canal-token", backofficeSettings().canalToken);
        // Neither the reply nor the token is logged: only the reason of a failure.
        if (!r.Executar(true)) {
            GravarLog("ObterToken: token de acesso não obtido: " + r.failureReason());
        } else if (auto token = textMember(r.RespostaJson, "jwt_token")) {
            sessao.setToken(*token);
            validadeToken = validadeToken.addSecs(6 * 3600);
        } else {
            GravarLog("ObterToken: token de acesso não obtido: a resposta do servidor não trouxe o token");
        }
    } catch (const std::exception& e) {
        // The reply of this route carries the token: it is never logged.
        GravarLog(std::string("ObterToken: ") + e.what());
    }
    // After a failed renewal this is whatever the session already held: empty, or the previous
    // token.
    return sessao.Token();
}

void prepararRequisicaoApi(TRequisicao& r, const std::string& metodo, const std::string& rota) {
    r.Metodo = metodo;
    r.UrlBase = UrlApi(HostApi);
    r.Token = ObterToken();
    r.Rota = rota;
}

bool chamarApi(TRequisicao& r, const ChamadaApi& chamada, const WaitFor& waitFor) {
    // The hourglass lives for the whole call, wait included, and goes away on return or when the
    // work raises.
    BusyCursor ampulheta;
    bool ok = false;
    runWaiting(waitFor, [&] {
        r.Metodo = chamada.metodo;
        r.UrlBase = UrlApi(chamada.host);
        r.Token = ObterToken();
        r.Rota = chamada.rota;
        r.Recurso = chamada.recurso;
        r.Corpo = chamada.corpo;
        ok = r.Executar(chamada.lerJson);
    });
    return ok;
}

bool VerificarVersao(std::string& versao, const WaitFor& waitFor) {
    TRequisicao r;
    r.Metodo = "get";
    r.UrlBase = UrlApi(HostApi);
    r.Rota = "general/pdv/app/version";
    r.AdicionarHeader("app", "pdv");
    bool respondeu = false;
    // The version route is called without a bearer token; only the "app" header identifies the
    // caller.
    runWaiting(waitFor, [&] { respondeu = r.Executar(true); });
    if (!respondeu) {
        GravarLog("Verificação de versão: " + r.failureReason());
        return false;
    }
    const auto versaoAnunciada = textMember(r.RespostaJson, "versao");
    if (!versaoAnunciada) {
        GravarLog("Verificação de versão: a resposta do servidor não trouxe a versão");
        return false;
    }
    const std::string anunciada = *versaoAnunciada;
    // Any difference triggers the update, not only a higher version: "1.10" against "1.9" does,
    // and so would an older announced version.
    if (anunciada == versao) return false;

    const auto janela = seams::updateWindow.get();
    bool sucesso = false;
    if (janela) {
        sucesso = janela();
    } else {
        std::string erro;
        // Without a window, the download gets no progress callback, and its failure is only
        // logged.
        runWaiting(waitFor, [&] { sucesso = BaixarAtualizacao({}, erro); });
        if (!sucesso) GravarLog("Atualização: " + erro);
    }
    if (!sucesso) return false;
    // versao is changed only after the program file was actually replaced.
    versao = anunciada;
    return true;
}

bool BaixarAtualizacao(std::function<void(int64_t, int64_t)> progresso, std::string& erro) {
    const fs::path pasta = platform::paths::applicationFolder();
    const fs::path programa = pasta / "pdv";
    const fs::path novo = pasta / "new_pdv";
    const fs::path antigo = pasta / "old_pdv";

    // The file is downloaded as new_pdv in the program's own folder, so the later rename stays on
    // one file system.
    platform::http::Request req =
        OutgoingRequest(CallKind::ProgramUpdate, "GET", fileHostRoot() + "atualizacao/new_pdv")
            .progress(std::move(progresso))
            .build();
    platform::http::Response resp = platform::http::download(req, novo);
    if (!resp.isSuccess()) {
        // The URL is masked before it goes into the error text.
        const std::string url = maskUrlForLog(req.url);
        erro = resp.transportOk() ? "HTTP " + std::to_string(resp.status) + " ao baixar " + url
                                  : "Falha ao baixar " + url + ": " + resp.error;
        return false;
    }
    std::error_code ec;
    // Sets rwxr-xr-x. A failure is ignored; ec is reused below.
    fs::permissions(novo,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    // The previous program is kept as old_pdv; the new one takes its place in one rename, so
    // there is a whole program file at every moment.
    fs::remove(antigo, ec);
    // A hard link keeps the old contents under old_pdv without copying; a copy is the fallback.
    // Errors here are ignored and do not stop the update.
    if (fs::exists(programa)) {
        fs::create_hard_link(programa, antigo, ec);
        if (ec) fs::copy_file(programa, antigo, fs::copy_options::overwrite_existing, ec);
    }
    fs::rename(novo, programa, ec);
    // ec reflects only the rename, because the error_code overloads clear it on success.
    if (ec) {
        erro = "não foi possível substituir " + programa.string() + ": " + ec.message();
        // The downloaded new_pdv is removed so no stray file stays beside the program.
        fs::remove(novo, ec);
        return false;
    }
    return true;
}

void TDownFile::Baixar() {
    // A blank folder makes the call do nothing, without an error.
    std::string pasta(platform::text::trimBlanks(Pasta));
    if (pasta.empty()) return;
    std::error_code ec;
    // A failure to create the folder is not reported here; it shows up as a failed download.
    fs::create_directories(pasta, ec);
    const std::string arquivo(platform::text::trimBlanks(Arquivo));
    // Presence alone counts: an existing file of any size is kept when SomenteSeFaltar is true.
    if (!SomenteSeFaltar || !fs::exists(fs::path(pasta) / arquivo)) {
        if (platform::text::trimBlanks(Link).empty()) {
            // The message uses Arquivo as given, untrimmed.
            throw std::runtime_error("Link de download não informado para " + Arquivo);
        }
        std::string erro;
        if (!BaixarArquivo(std::string(platform::text::trimBlanks(Link)), arquivo, pasta, erro)) {
            throw std::runtime_error("Download falhou: " + erro);
        }
    }
}

}  // namespace pdv::startup
