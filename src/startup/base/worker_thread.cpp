#include "startup/base/worker_thread.h"

#include <QThread>

#include <utility>

#include "platform/db/database.h"
#include "platform/http/http.h"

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

void TrabalhoEmFundo::Iniciar(std::function<void(const std::atomic<bool>* parar)> trabalho) {
    std::lock_guard lock(mutex_);
    if (execucao_) return;
    execucao_ = std::make_unique<Execucao>();
    Execucao* e = execucao_.get();
    e->thread.start([e, trabalho = std::move(trabalho)] {
        trabalho(&e->parar);
        releaseThreadHandles();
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
