#include "startup/sync/sync_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

#include <algorithm>
#include <vector>

#include "platform/json/json.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/worker_thread.h"
#include "startup/sync/repeated_failure_log.h"

namespace pdv::startup {

namespace {

std::atomic<double> escalaPausas{1.0};

// Every SyncThread that exists, for requestStopOfSyncThreads.
std::mutex& mutexDasThreads() {
    static std::mutex m;
    return m;
}
std::vector<SyncThread*>& threadsVivas() {
    static std::vector<SyncThread*> lista;
    return lista;
}

}  // namespace

void setPauseScale(double fator) {
    escalaPausas = std::max(0.0, fator);
}

double pauseScale() {
    return escalaPausas;
}

void requestStopOfSyncThreads() {
    std::lock_guard lock(mutexDasThreads());
    for (SyncThread* t : threadsVivas())
        t->requestStop();
}

int statusOfKind(const std::string& tipo) {
    if (platform::json::equalsIgnoreCase(tipo, "erro")) return SyncStatusError;
    if (platform::json::equalsIgnoreCase(tipo, "processando")) return SyncStatusBusy;
    return SyncStatusNormal;
}

// The thread's message and status as the display reads them. Shared with the queued calls, so a
// call that runs after the thread object was freed finds it detached and does nothing.
struct SyncThread::Exibicao {
    std::mutex mutex;
    std::string mensagem;
    int status = SyncStatusNormal;
    SyncStatusPanel painel;
    bool ligada = true;
    bool agendada = false;  // a display call is queued and has not read the fields yet
};

SyncThread::SyncThread(std::string token, std::string nomeLog, SyncStatusPanel painel, Ritmo ritmo)
    : token_(std::move(token)),
      nomeLog_(std::move(nomeLog)),
      ritmo_(ritmo),
      exibicao_(std::make_shared<Exibicao>()) {
    exibicao_->painel = std::move(painel);
    setStackSize(kPilhaThread);
    std::lock_guard lock(mutexDasThreads());
    threadsVivas().push_back(this);
}

SyncThread::~SyncThread() {
    {
        std::lock_guard lock(mutexDasThreads());
        std::erase(threadsVivas(), this);
    }
    requestStop();
    wait();
    std::lock_guard lock(exibicao_->mutex);
    exibicao_->ligada = false;
}

void SyncThread::Iniciar() {
    if (iniciado_.exchange(true)) return;
    start();
}

void SyncThread::requestStop() {
    {
        std::lock_guard lock(pausaMutex_);
        parar_ = true;
    }
    pausaCv_.notify_all();
}

void SyncThread::Parar() {
    requestStop();
    QCoreApplication* app = QCoreApplication::instance();
    const bool principal = app && QThread::currentThread() == app->thread();
    if (principal) {
        while (iniciado_ && !isFinished()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 25);
            QThread::msleep(10);
        }
        wait();
        // The reports the thread queued before it ended.
        QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
    } else {
        wait();
    }
    std::lock_guard lock(exibicao_->mutex);
    exibicao_->ligada = false;
}

void SyncThread::ReportarStatus(const std::string& mensagem, const std::string& tipo) {
    {
        std::lock_guard lock(exibicao_->mutex);
        exibicao_->mensagem = mensagem;
        exibicao_->status = statusOfKind(tipo);
    }
    agendar();
    if (tipo == "erro") Registrar("Falha:" + mensagem);
}

std::string SyncThread::Mensagem() const {
    std::lock_guard lock(exibicao_->mutex);
    return exibicao_->mensagem;
}

int SyncThread::Status() const {
    std::lock_guard lock(exibicao_->mutex);
    return exibicao_->status;
}

// One queued call shows the label's caption, then the indicator, from the fields as they are when
// it runs; while it waits, later reports only change the fields.
void SyncThread::agendar() {
    {
        std::lock_guard lock(exibicao_->mutex);
        if (exibicao_->agendada) return;
        exibicao_->agendada = true;
    }
    auto chamada = [e = exibicao_] {
        std::function<void(const std::string&)> mostrarMensagem;
        std::function<void(int)> mostrarStatus;
        std::string texto;
        int status = 0;
        {
            std::lock_guard lock(e->mutex);
            e->agendada = false;
            if (!e->ligada) return;
            texto = e->mensagem;
            status = e->status;
            mostrarMensagem = e->painel.mostrarMensagem;
            mostrarStatus = e->painel.mostrarStatus;
        }
        try {
            if (mostrarMensagem) mostrarMensagem(texto);
            if (mostrarStatus) mostrarStatus(status);
        } catch (...) {
            // A display that fails must not end the event loop.
        }
    };
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::move(chamada), Qt::QueuedConnection);
    } else {
        // No event loop (tools): the display is called where the report is made.
        chamada();
    }
}

bool SyncThread::Pausar(std::chrono::milliseconds ms) {
    const auto escalado = std::chrono::duration_cast<std::chrono::milliseconds>(ms * pauseScale());
    std::unique_lock lock(pausaMutex_);
    if (escalado.count() > 0) pausaCv_.wait_for(lock, escalado, [this] { return parar_.load(); });
    return !parar_;
}

void SyncThread::Registrar(const std::string& linha) const {
    try {
        GravarLog(linha, nomeLog_);
    } catch (...) {
        // A log that cannot be written must not stop the thread.
    }
}

void SyncThread::run() {
    using Relogio = std::chrono::steady_clock;
    // A stop ends the request in flight (after a short grace), whatever the back office does.
    StopRequestsOnFlag pedidosParados(parar_);
    // A failure that repeats pass after pass is logged once, then when it ends, with its count.
    RepeatedFailureLog falhas(nomeLog_);
    bool houvePasse = false;
    Relogio::time_point fimUltimo{};
    while (!parar_) {
        const auto espacamento =
            std::chrono::duration_cast<std::chrono::milliseconds>(ritmo_.espacamento * pauseScale());
        const bool querido = ritmo_.flag && ritmo_.flag->load();
        if (querido && (!houvePasse || Relogio::now() - fimUltimo >= espacamento)) {
            falhas.beginPass();
            try {
                Passo();
            } catch (const std::exception& e) {
                ReportarStatus(std::string("Erro na thread: ") + e.what(), "erro");
                Pausar(std::chrono::seconds(1));
            } catch (...) {
                ReportarStatus("Erro na thread: exceção desconhecida", "erro");
                Pausar(std::chrono::seconds(1));
            }
            // A pass failed when the display shows its failure.
            falhas.endPass(Status() == SyncStatusError);
            ++passes_;
            houvePasse = true;
            fimUltimo = Relogio::now();
        }
        if (pauseScale() <= 0) {
            std::unique_lock lock(pausaMutex_);
            pausaCv_.wait_for(lock, std::chrono::milliseconds(1), [this] { return parar_.load(); });
        } else {
            Pausar(ritmo_.intervalo);
        }
        ++voltas_;
    }
    falhas.finish();
    // The network handle and the database connections go now, on this thread: wait() returns
    // before the thread's own exit clean-ups run.
    releaseThreadHandles();
}

}  // namespace pdv::startup
