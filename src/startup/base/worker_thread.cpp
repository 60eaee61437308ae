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

}  // namespace pdv::startup
