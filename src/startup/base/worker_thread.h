// What every worker thread of the program does at the very end of its own run, before it reports
// finished (a flag, an event, or the end of run() that QThread::wait() waits for).
#pragma once

namespace pdv::startup {

// Frees the calling thread's network handle and closes every database connection it holds.
// A thread's own clean-ups at its exit may run after the one waiting for it went on, and at
// program exit they would race with the libraries' global clean-up. Never raises.
void releaseThreadHandles() noexcept;

}  // namespace pdv::startup
