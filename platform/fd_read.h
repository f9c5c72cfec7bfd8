// Reading from an open file descriptor, going on after a read cut short by a signal.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tensavg {

struct FdRead {
  std::size_t got = 0;  // bytes read into the buffer
  int error = 0;        // the errno of a failed read, or 0
};

// Reads into `into` until `size` bytes are there, the file ends, or a read fails; a read cut
// short by a signal (EINTR) is tried again. What was read before a failure is kept in `got`.
FdRead ReadUpTo(int fd, char* into, std::size_t size);
// ReadUpTo from `offset` on, leaving the file offset as it was (pread), so
// that several threads may read one descriptor at once.
FdRead ReadUpToAt(int fd, char* into, std::size_t size, std::uint64_t offset);

}  // namespace tensavg
