// Holds a thread at its very exit, among its thread_local clean-ups, until the test opens the
// gate: lets a test look at what a thread still held once it reported finished (or once
// QThread::wait() returned), before the thread's own exit clean-ups ran.
//
// Clean-ups of thread_local objects run in the reverse order of their creation: arm() on the
// thread to hold, after the objects whose clean-up the test must not see (a network handle made
// by a first request, for instance). The hold ends when the gate opens, or after a bound, so a
// failing test never hangs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace pdv::test {

class ThreadExitGate {
  public:
    ThreadExitGate() : state_(std::make_shared<State>()) {}
    ~ThreadExitGate() { open(); }
    ThreadExitGate(const ThreadExitGate&) = delete;
    ThreadExitGate& operator=(const ThreadExitGate&) = delete;

    // On the thread to hold; once per thread (later calls on the same thread do nothing).
    void arm() {
        thread_local Hold hold;
        if (!hold.state) hold.state = state_;
    }
    // Lets every held thread end.
    void open() {
        {
            std::lock_guard lock(state_->mutex);
            state_->open = true;
        }
        state_->cv.notify_all();
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        bool open = false;
    };
    struct Hold {
        std::shared_ptr<State> state;
        ~Hold() {
            if (!state) return;
            std::unique_lock lock(state->mutex);
            state->cv.wait_for(lock, std::chrono::seconds(30), [this] { return state->open; });
        }
    };
    std::shared_ptr<State> state_;
};

}  // namespace pdv::test
