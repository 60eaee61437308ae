// Waiting in a test for something another thread or process does, never longer than a limit.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace pdv::test {

// How long a test waits for an outcome before it gives up, at the normal pace.
inline constexpr std::chrono::milliseconds kEsperaPadrao = std::chrono::seconds(20);

// A wait's limit at this run's pace: multiplied by PDV_TEST_TIME_SCALE (a whole number from 1 to
// 100; 1 when unset or unreadable), which slow runs (the sanitizers, a loaded machine) set once
// instead of each wait its own limit.
inline std::chrono::milliseconds escalaTempo(std::chrono::milliseconds limite) {
    static const long escala = [] {
        const char* texto = std::getenv("PDV_TEST_TIME_SCALE");
        const long n = texto ? std::strtol(texto, nullptr, 10) : 1;
        return n >= 1 && n <= 100 ? n : 1L;
    }();
    return limite * escala;
}

// Checks condition every few milliseconds until it holds (true) or limit (at this run's pace) has
// passed (false). meanwhile, when given, runs between two checks (for example, this thread's Qt
// events).
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = kEsperaPadrao,
                      const std::function<void()>& meanwhile = {}) {
    const auto end = std::chrono::steady_clock::now() + escalaTempo(limit);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (meanwhile) meanwhile();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace pdv::test
