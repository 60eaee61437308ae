#include "startup/base/worker_thread.h"

#include <QThread>

#include <exception>
#include <string>
#include <utility>

#include "platform/db/database.h"
#include "platform/http/http.h"
#include "startup/base/rotinas.h"

namespace pdv::startup {

WorkerThread::WorkerThread() = default;

WorkerThread::~WorkerThread() {
    join();
}

void WorkerThread::start(std::function<void()> corpo) {
    thread_.reset(QThread::create(std::move(corpo)));
    thread_->setStackSize(kPilhaThread);
    thread_->start();
}

void WorkerThread::join() {
    if (!thread_) return;
    thread_->wait();
    thread_.reset();
}

void releaseThreadHandles() noexcept {
    try {
        platform::http::releaseThreadHandle();
    } catch (...) {
    }
    try {
        platform::db::closeThreadConnections();
    } catch (...) {
    }
}

namespace {

// The thread's handles freed when the scope is left, on every path out.
struct LiberarAoSair {
    LiberarAoSair() = default;
    LiberarAoSair(const LiberarAoSair&) = delete;
    LiberarAoSair& operator=(const LiberarAoSair&) = delete;
    ~LiberarAoSair() { releaseThreadHandles(); }
};

// A job that failed ends its thread with a line in the log; a log that cannot be written loses it.
void registrarFalha(const std::string& motivo) noexcept {
    try {
        GravarLog("Trabalho em fundo interrompido: " + motivo);
    } catch (...) {
    }
}

}  // namespace

void TrabalhoEmFundo::Iniciar(std::function<void(const std::atomic<bool>* parar)> trabalho) {
    std::lock_guard lock(mutex_);
    if (execucao_) return;
    execucao_ = std::make_unique<Execucao>();
    Execucao* e = execucao_.get();
    e->thread.start([e, trabalho = std::move(trabalho)] {
        const LiberarAoSair liberar;
        // Nothing may leave the thread's body: the program would end there.
        try {
            trabalho(&e->parar);
        } catch (const std::exception& x) {
            registrarFalha(x.what());
        } catch (...) {
            registrarFalha("falha desconhecida");
        }
    });
}

void TrabalhoEmFundo::Parar() {
    std::unique_ptr<Execucao> e;
    {
        std::lock_guard lock(mutex_);
        e = std::move(execucao_);
    }
    if (!e) return;
    e->parar = true;
    e->thread.join();
}

}  // namespace pdv::startup
