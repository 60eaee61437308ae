// What every worker thread of the program does at the very end of its own run, before it reports
// finished (a flag, an event, or the end of run() that QThread::wait() waits for).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace pdv::startup {

// The stack every worker thread of the program runs on.
inline constexpr std::size_t kPilhaThread = 4u * 1024u * 1024u;

// A thread on a stack of kPilhaThread, started and joined like std::thread.
class WorkerThread {
  public:
    WorkerThread();
    // Joins a thread still running.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs corpo on a new thread; call only when not joinable.
    void start(std::function<void()> corpo);
    bool joinable() const { return thread_ != nullptr; }
    void join();

  private:
    std::unique_ptr<QThread> thread_;
};

// Frees the calling thread's network handle and closes every database connection it holds.
// A thread's own clean-ups at its exit may run after the one waiting for it went on, and at
// program exit they would race with the libraries' global clean-up. Never raises.
void releaseThreadHandles() noexcept;

// One background job at a time on a worker thread of its own (a resolution after login): Iniciar
// starts it unless one runs, giving it the flag that asks it to stop, and frees the thread's
// handles at its end, however it ends (a job that raises ends there, with a line in the log);
// Parar raises the flag and waits for the end (nothing when none runs).
class TrabalhoEmFundo {
  public:
    void Iniciar(std::function<void(const std::atomic<bool>* parar)> trabalho);
    void Parar();

  private:
    struct Execucao {
        std::atomic<bool> parar{false};
        WorkerThread thread;
    };
    std::mutex mutex_;
    std::unique_ptr<Execucao> execucao_;
};

}  // namespace pdv::startup
