// Waiting in a test for something another thread or process does, never longer than a limit.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace pdv::test {

// Checks condition every few milliseconds until it holds (true) or limit has passed (false).
// meanwhile, when given, runs between two checks (for example, this thread's Qt events).
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(20),
                      const std::function<void()>& meanwhile = {}) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (meanwhile) meanwhile();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace pdv::test
