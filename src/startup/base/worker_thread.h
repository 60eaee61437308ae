// What every worker thread of the program does at the very end of its own run, before it reports
// finished (a flag, an event, or the end of run() that QThread::wait() waits for).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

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

}  // namespace pdv::startup
