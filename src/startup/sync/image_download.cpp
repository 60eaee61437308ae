/*
 * Runs one pass of the product picture download. BaixarImagens sends a signed GET for the list of
 * announced pictures and hands each one to BaixarImagem. It then retries the imagem_pendente rows
 * not already tried in this pass, and finally sends a signed PUT that confirms the reply's
 * protocolo. Both BaixarImagem and retryPending fetch through buscar, which deletes the picture's
 * pending row on success or on a refused name, and otherwise records the failure with anotarFalha.
 * dataAuth_ is set once per pass and signs both requests; parar_ is checked between pictures and
 * before the confirmation.
 */
#include "startup/sync/image_download.h"

#include <QDateTime>

#include <set>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/db/query.h"
#include "platform/format/format.h"
#include "platform/paths/paths.h"
#include "platform/text/ascii.h"
#include "startup/backoffice/assinatura.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/sync_flags.h"
#include "startup/base/udm.h"

namespace pdv::startup {

namespace db = platform::db;
namespace fs = std::filesystem;
namespace json = platform::json;
using platform::text::trimBlanks;
using namespace std::chrono_literals;

namespace {

// ASCII-only uppercasing: 'a' (97) becomes 'A' (65), and every byte outside a–z, digits and
// non-ASCII bytes included, is left as it is.
std::string maiusculas(std::string texto) {
    for (char& c : texto) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return texto;
}

}  // namespace

ImageDownloadPass::ImageDownloadPass(std::string token, std::string logName, Relatar relatar, Pausar pausar)
    : token_(std::move(token)),
      logName_(std::move(logName)),
      relatar_(std::move(relatar)),
      pausar_(std::move(pausar)) {}

// Progress text is dropped when no callback was given.
void ImageDownloadPass::relatar(const std::string& texto, const std::string& tipo) {
    if (relatar_) relatar_(texto, tipo);
}

// An injected wait replaces the real sleep, so a test run does not block.
void ImageDownloadPass::pausar(std::chrono::milliseconds ms) {
    if (pausar_) {
        pausar_(ms);
    } else {
        std::this_thread::sleep_for(ms);
    }
}

// An empty path is the refusal that BaixarImagem and buscar test for before touching the disk.
fs::path ImageDownloadPass::PastaProduto(const std::string& produtoId) {
    const fs::path base = platform::paths::safeBaseName(produtoId);
    // The whole id must be the folder name: an id with folder parts is refused, not shortened.
    if (base.empty() || base.string() != trimBlanks(produtoId)) return {};
    return platform::paths::applicationFolder() / "imagem" / base;
}

bool ImageDownloadPass::BaixarImagens() {
    // Lowered before anything else, so a raise that arrives while this pass runs stays set for the
    // next one.
    SincronizarImagens = false;
    // One timestamp signs both the list request and the confirmation of this pass.
    dataAuth_ = authDateNow();
    const std::string token = encodePathSegment(maiusculas(token_));

    TRequisicao r;
    r.Metodo = "Get";
    r.UrlBase = UrlApi(HostPdv);
    r.Recurso = "general/pdv/" + token + "/download-image";
    signRequest(r, dataAuth_);
    relatar("Conectando ao Servidor...");
    const bool ok = r.Executar(false);
    relatar("Analisando Retorno...");

    json::Object resposta;
    // A 204 counts as readable with no body; any other status is readable only when Executar
    // succeeded and its body parses as a JSON object.
    bool legivel = ok && r.Status == 204;
    if (ok && r.Status != 204) {
        try {
            json::Value v = json::parse(r.Resposta);
            if (v.isObject()) {
                resposta = std::move(v.asObject());
                legivel = true;
            }
        } catch (const json::ParseError&) {
        }
    }
    if (!legivel) {
        relatar("Falha no Download: " + r.replyOrReason(), "erro");
        pausar(3000ms);
        return false;
    }
    // Nothing was announced: only the retry list is tried, with no keys excluded, and no
    // confirmation is sent.
    if (r.Status == 204) {
        retryPending();
        relatar("Sincronizado..  " + AgoraNaTela(), "normal");
        pausar(1500ms);
        return true;
    }

    // Kept for the confirmation path and for Protocolo().
    protocolo_ = resposta["protocolo"].asString();
    const std::string registro = resposta["registro"].asString();
    const json::Value& lista = resposta["resultado"].asObject()["produtos_imagem"];
    // The file name is reduced to its base name, as anotarFalha stores it, so these keys match
    // pending rows.
    Chaves tentadas;
    if (lista.isArray()) {
        // Counts from 1 and includes non-object elements, so "3/<registro>" names the third list
        // position.
        std::size_t i = 0;
        for (const json::Value& elemento : lista.asArray()) {
            ++i;
            // A stop still returns true: the request itself succeeded, and the pass is just left
            // unconfirmed.
            if (parar_ && parar_()) return true;
            try {
                if (!elemento.isObject()) continue;
                const json::Object& e = elemento.asObject();
                // Recorded before the fetch, so a picture whose fetch throws is not retried again
                // in this pass.
                tentadas.emplace(std::string(trimBlanks(e["produto_id"].asString())),
                                 platform::paths::safeBaseName(e["filename"].asString()).string());
                BaixarImagem(e, std::to_string(i) + "/" + registro);
            } catch (const std::exception& ex) {
                // One picture does not stop the others.
                try {
                    GravarLog(std::string("Imagem: ") + ex.what(), logName_);
                } catch (...) {
                }
            }
        }
    }
    // Pictures that failed at earlier passes and were not announced again now.
    try {
        retryPending(tentadas);
    } catch (const std::exception& ex) {
        try {
            GravarLog(std::string("Imagens pendentes: ") + ex.what(), logName_);
        } catch (...) {
        }
    }

    if (parar_ && parar_()) return true;  // unconfirmed: announced again after the next start

    // A failed confirmation is only logged; the pass still returns true.
    TRequisicao confirma;
    confirma.Metodo = "put";
    confirma.UrlBase = UrlApi(HostPdv);
    confirma.Recurso = "general/pdv/" + token + "/confirm-download-image/" + encodePathSegment(protocolo_);
    signRequest(confirma, dataAuth_);
    if (confirma.Executar(true)) {
        relatar("Sincronizado..  " + AgoraNaTela(), "normal");
    } else {
        GravarLog("Falha na Confirmação: " + confirma.Resposta, logName_);
    }
    pausar(1500ms);
    return true;
}

// The id is trimmed so the pending-row key matches the one recorded in tentadas.
bool ImageDownloadPass::BaixarImagem(const json::Object& elemento, const std::string& progresso) {
    const std::string produtoId(trimBlanks(elemento["produto_id"].asString()));
    const std::string arquivo = elemento["filename"].asString();
    const fs::path pasta = PastaProduto(produtoId);
    if (pasta.empty()) {
        GravarLog("Imagem recusada: pasta de produto inválida \"" + produtoId + "\" (" + arquivo + ")",
                  logName_);
        return false;
    }
    std::error_code ec;
    fs::create_directories(pasta, ec);
    relatar(" Download: " + progresso + " " + arquivo);
    // Pictures whose status is not "A" still get their folder but no fetch, and the pending list
    // is left unchanged.
    if (trimBlanks(elemento["status"].asString()) != "A") return true;
    if (ec) {
        anotarFalha(produtoId, arquivo, elemento["url"].asString(), ec.message());
        return false;
    }
    return buscar(produtoId, arquivo, elemento["url"].asString());
}

bool ImageDownloadPass::buscar(const std::string& produtoId, const std::string& arquivo,
                               const std::string& url) {
    // The folder is recomputed because retryPending passes in stored values that BaixarImagem
    // never checked.
    const fs::path pasta = PastaProduto(produtoId);
    if (pasta.empty() || platform::paths::safeBaseName(arquivo).empty()) {
        GravarLog("Imagem recusada: nome inválido \"" + produtoId + "/" + arquivo + "\"", logName_);
        // A refused name or address cannot succeed on a retry, so its pending row is dropped
        // instead of counted.
        retirarPendente(produtoId, arquivo);
        return false;
    }
    const std::string endereco = platform::text::toLowerAscii(trimBlanks(url));
    if (!endereco.starts_with("http://") && !endereco.starts_with("https://")) {
        GravarLog("Imagem sem endereço HTTP: " + produtoId + "/" + arquivo + " \"" + url + "\"", logName_);
        retirarPendente(produtoId, arquivo);
        return false;
    }
    std::string erro;
    if (BaixarArquivo(std::string(trimBlanks(url)), arquivo, pasta.string(), erro)) {
        retirarPendente(produtoId, arquivo);
        return true;
    }
    anotarFalha(produtoId, arquivo, url, erro);
    return false;
}

int ImageDownloadPass::retryPending(const Chaves& tentadas) {
    std::vector<std::tuple<std::string, std::string, std::string>> linhas;
    {
        // All rows are read and the query is closed before fetching, because buscar inserts into
        // and deletes from this same table.
        db::Query q(banco());
        q.setSql("select produto_id, filename, url from imagem_pendente order by rowid");
        for (q.open(); !q.eof(); q.next())
            linhas.emplace_back(q.field(0).asString(), q.field(1).asString(), q.field(2).asString());
    }
    // Pictures already tried in this pass are skipped, so one failure adds only one try.
    std::erase_if(linhas, [&](const auto& l) {
        return tentadas.count({std::get<0>(l), std::get<1>(l)}) > 0;
    });
    int chegaram = 0;
    std::size_t i = 0;
    for (const auto& [produto, arquivo, url] : linhas) {
        ++i;
        if (parar_ && parar_()) break;
        relatar(" Download: pendente " + std::to_string(i) + "/" + std::to_string(linhas.size()) + " " +
                arquivo);
        if (buscar(produto, arquivo, url)) ++chegaram;
    }
    return chegaram;
}

void ImageDownloadPass::anotarFalha(const std::string& produtoId, const std::string& arquivo,
                                    const std::string& url, const std::string& erro) {
    // The upsert keys on (produto_id, base name): a first failure stores tentativas 1, and each
    // later one adds 1. With kMaxTentativas at 10, the tenth failure removes the row, so a picture
    // gets at most ten tries.
    const std::string nome = platform::paths::safeBaseName(arquivo).string();
    GravarLog("Falha imagem " + produtoId + "/" + nome + ": " + erro, logName_);
    db::Query q(banco());
    q.setSql(
        "insert into imagem_pendente (produto_id, filename, url, tentativas) values (:p, :f, :u, 1) "
        "on conflict (produto_id, filename) do update set url = excluded.url, tentativas = tentativas + 1 "
        "returning tentativas");
    q.bind("p", produtoId).bind("f", nome).bind("u", std::string(trimBlanks(url)));
    q.open();
    // No returned row reads as 0, which never reaches the limit.
    const int64_t tentativas = q.eof() ? 0 : q.field(0).asInteger();
    // Closed before retirarPendente runs another statement on the same table.
    q.close();
    if (tentativas >= kMaxTentativas) {
        GravarLog(
            "Imagem abandonada após " + std::to_string(tentativas) + " tentativas: " + produtoId + "/" + nome,
            logName_);
        retirarPendente(produtoId, nome);
    }
}

void ImageDownloadPass::retirarPendente(const std::string& produtoId, const std::string& arquivo) {
    db::Query q(banco());
    q.setSql("delete from imagem_pendente where produto_id = :p and filename = :f");
    // The name is reduced the same way anotarFalha stored it, so the delete finds that row.
    q.bind("p", produtoId).bind("f", platform::paths::safeBaseName(arquivo).string());
    q.execSql();
}

}  // namespace pdv::startup
