/*
 * Runs the first full import on a worker thread. It downloads a SQL script to script.db.novo,
 * renames it to script.db, then wipes, rebuilds and loads the local database in one transaction.
 * It then confirms to the back office and deletes the script. Progress lines collect under mutex_
 * and are flushed on the application's thread through a queued call that reaches the object only
 * through vivo_. The destructor joins the thread before clearing vivo_, so a flush still queued
 * afterwards does nothing.
 */
#include "startup/sync/sincFirst.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>
#include <QThread>

#include <filesystem>

#include "platform/db/transaction.h"
#include "platform/format/shop_clock.h"
#include "platform/paths/paths.h"
#include "platform/text/ascii.h"
#include "startup/backoffice/assinatura.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/base/worker_thread.h"
#include "startup/database/estrutura.h"
#include "startup/database/quv_conexao.h"

namespace pdv::startup {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TSincFirst::TSincFirst(std::string token, std::function<void(const std::string&)> mostrarLinha)
    : token_(std::move(token)),
      mostrarLinha_(std::move(mostrarLinha)),
      vivo_(std::make_shared<TSincFirst*>(this)) {}

TSincFirst::~TSincFirst() {
    // The worker is joined before the pointer is cleared, so no line can be added after a flush
    // finds it null.
    Aguardar();
    *vivo_ = nullptr;
}

void TSincFirst::Iniciar() {
    // exchange makes every call after the first return without starting another thread.
    if (iniciado_.exchange(true)) return;
    thread_.start([this] {
        BaixarCargaInicial();
        // Released here, before the flag: whoever sees it may go on at once.
        releaseThreadHandles();
        // Set last, after the run and the handle release.
        terminado_ = true;
    });
}

void TSincFirst::Aguardar() {
    if (thread_.joinable()) thread_.join();
}

void TSincFirst::pausa(std::chrono::milliseconds ms) const {
    // Pauses are skipped entirely when setPauses(false) was called.
    if (pausas_) std::this_thread::sleep_for(ms);
}

void TSincFirst::AdicionarMensagem(const std::string& texto) {
    bool agendada;
    {
        std::lock_guard lock(mutex_);
        pendentes_.push_back(texto);
        // Only the first line since the last flush schedules one. For example, three lines added
        // before the main thread runs go out in one call, in order.
        agendada = descargaAgendada_;
        descargaAgendada_ = true;
    }
    if (agendada) return;
    QCoreApplication* app = QCoreApplication::instance();
    // With no application, or when already on its thread, the lines are shown at once.
    if (app && QThread::currentThread() != app->thread()) {
        std::weak_ptr<TSincFirst*> alvo = vivo_;
        QMetaObject::invokeMethod(
            app,
            [alvo] {
                // The call does nothing when the object is gone or its destructor has nulled the
                // pointer.
                if (auto p = alvo.lock(); p && *p) (*p)->DescarregarMensagens();
            },
            Qt::QueuedConnection);
    } else {
        DescarregarMensagens();
    }
}

void TSincFirst::falhar(const std::string& texto) {
    {
        std::lock_guard lock(mutex_);
        // Only the first failure is kept; later ones are still shown as lines.
        if (falha_.empty()) falha_ = texto;
    }
    AdicionarMensagem(texto);
}

std::string TSincFirst::Falha() const {
    std::lock_guard lock(mutex_);
    return falha_;
}

void TSincFirst::DescarregarMensagens() {
    std::vector<std::string> linhas;
    {
        std::lock_guard lock(mutex_);
        // The lines are swapped out under the lock and shown after it is released. The callback
        // may then call AdicionarMensagem without deadlocking on the non-recursive mutex.
        linhas.swap(pendentes_);
        descargaAgendada_ = false;
    }
    // With no callback, the pending lines are discarded.
    if (!mostrarLinha_) return;
    for (const auto& l : linhas)
        mostrarLinha_(l);
}

void TSincFirst::BaixarCargaInicial() {
    try {
        // One authentication date serves the download, structure and confirmation requests.
        dataAuth_ = authDateNow();
        const std::string token = encodePathSegment(platform::text::toLowerAscii(token_));
        const fs::path script = platform::paths::applicationFolder() / "script.db";
        fs::path recebido = script;
        // The download lands beside script.db and replaces it only once it is complete.
        recebido += ".novo";

        TRequisicao r;
        prepareTerminalRequest(r, "get", "general/pdv/" + token + "/download-first", dataAuth_);
        AdicionarMensagem("Preparando Download...");
        const bool recebeu = r.ExecuteToFile(recebido, true);
        // A download that failed ends the run with its own line.
        if (!recebeu) {
            falhar("Falha: " + r.failureReason());
            return;
        }
        // A 204 leaves a file with no script in it, so it is removed.
        if (r.Status == 204) {
            // Nothing came: the local data stays as it is and nothing is confirmed.
            std::error_code ec;
            fs::remove(recebido, ec);
            falhar("Falha: o servidor não enviou a carga inicial (sem conteúdo)");
            return;
        }
        AdicionarMensagem("Gravando Download...");
        pausa(500ms);
        // A failing rename throws and ends in the "Erro geral" line below.
        fs::rename(recebido, script);
        // A failed import has already reported its own failure line; script.db stays on disk and
        // nothing is confirmed.
        if (ImportarCarga()) {
            TRequisicao confirma;
            prepareTerminalRequest(confirma, "PUT", "general/pdv/" + token + "/confirm-download-first",
                                   dataAuth_);
            AdicionarMensagem("Confirmando Importação...");
            pausa(2000ms);
            if (confirma.Executar(true)) {
                sucesso_ = true;
                std::error_code ec;
                // The script is deleted only after confirmation; when confirmation fails, it
                // stays.
                fs::remove(script, ec);
            } else {
                falhar("Falha na Confirmação: " + confirma.failureReason());
            }
        }
        // This line is added whether the import or its confirmation succeeded or not.
        AdicionarMensagem("Finalizando..  " + AgoraNaTela());
    } catch (const std::exception& e) {
        falhar(std::string("Erro geral: ") + e.what());
    }
}

bool TSincFirst::ImportarCarga() {
    try {
        TConexao c;
        // The wipe, the structure and the data belong together: a failure anywhere leaves the
        // local database as it was.
        platform::db::Transaction tx(banco());
        AdicionarMensagem("Iniciando Limpeza do Banco de Dados...");
        c.LimparBanco();
        AdicionarMensagem("Limpeza finalizada...");
        pausa(100ms);
        AdicionarMensagem("Criando Estrutura...");
        StructureChecker verificador(
            StructureChecker::Origem::PrimeiraImportacao,
            [this](const std::string& texto, const std::string& tipo) {
                // The checker's "erro" lines are failure lines, so the first one can become
                // Falha().
                if (tipo == "erro")
                    falhar(texto);
                else
                    AdicionarMensagem(texto);
            },
            [this]() {
                TRequisicao r;
                prepareTerminalRequest(r, "GET", "general/pdv/table/full-ddl", dataAuth_);
                // A failure carries its reason in words, not the raw reply (nor a status that
                // reads as success when the body could not be read).
                if (!r.Executar(true)) return Resposta{0, r.failureReason()};
                // On success, the status and body go to the checker unchanged.
                return Resposta{r.Status, r.Resposta};
            });
        // With pauses off, the checker's pause is zero too.
        if (!pausas_) verificador.definirPausa(0ms);
        if (!verificador.VerificarEstrutura()) return false;
        AdicionarMensagem("A Importação podera levar alguns minutos aguarde...");
        if (!c.ImportarScript()) {
            falhar("Falha ao Importar Script : veja o arquivo importacao.txt");
            return false;
        }
        AdicionarMensagem("Dados Importado..");
        // Commit happens only after the structure check and the script import both succeeded.
        tx.commit();
        // The company and its offset came with the import.
        platform::format::forgetShopOffset();
        return true;
    } catch (const std::exception& e) {
        // Any exception, including one from commit, reports the import as failed and returns
        // false.
        falhar(std::string("Falha ao Importar Script : ") + e.what());
        return false;
    }
}

}  // namespace pdv::startup
