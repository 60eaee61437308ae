// The "wanted" flags of the three synchronisation threads. Any part of the program may raise
// them; each thread lowers its own. Atomics, because the threads read them while windows and
// other threads write them.
#pragma once

#include <atomic>

namespace pdv::startup {

inline std::atomic<bool> SincronizarEnvio{false};    // the upload queue has work
inline std::atomic<bool> SincronizarDados{false};    // download the back office's changes
inline std::atomic<bool> SincronizarImagens{false};  // download product pictures

}  // namespace pdv::startup
