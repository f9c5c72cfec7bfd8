// How the process's allocator hands memory back to the system.
#pragma once

#include <cstddef>

namespace tensavg {

// Freed memory the allocator keeps for reuse, in each of its arenas, before
// it gives pages back to the system. Giving back a few hundred kilobytes at a
// time, as it does by default once a worker's piece is freed, makes the
// kernel interrupt every core that runs a thread of the process to flush its
// address translations, and the next piece then faults the same pages in
// again. The pieces in flight come back at the same sizes, so keeping their
// room costs no more memory than the run holds at its peak anyway.
inline constexpr std::size_t kKeptFreeBytes = 8u << 20;

// Sets that limit for this process, and the size from which blocks are mapped
// on their own to the same (where the C library lets them be set).
// Call once at start, before any thread is started.
void KeepFreedMemory(std::size_t bytes = kKeptFreeBytes);

}  // namespace tensavg
