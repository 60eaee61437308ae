// How the program's allocator treats memory that was freed.
#pragma once

namespace pdv::startup {

// Memory a thread frees stays with the allocator for its next allocations, up to 64 MB beyond
// what is in use, and the heap grows 16 MB at a time. By default glibc hands freed memory back to
// the system as soon as 128 KB lie free at the top of a heap: a data refresh frees each block of
// rows it wrote and allocates the next, so its pages went back and forth, each one zeroed and
// faulted in again (a fifth of a refresh's time). Called once, first thing in main, before any
// thread starts; the program's peak memory does not grow, only what it keeps after the peak.
void keepFreedMemory();

}  // namespace pdv::startup
