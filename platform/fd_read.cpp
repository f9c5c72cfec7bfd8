#include "platform/fd_read.h"

#include <unistd.h>

#include <cerrno>

namespace tensavg {

namespace {

// Calls read(got), which reads more after the `got` bytes already in, until
// `size` bytes are in, the file ends or an error other than EINTR comes.
template <class Read>
FdRead ReadLoop(std::size_t size, Read&& read) {
  FdRead result;
  while (result.got < size) {
    const ssize_t n = read(result.got);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.error = errno;
      break;
    }
    if (n == 0) break;
    result.got += static_cast<std::size_t>(n);
  }
  return result;
}

}  // namespace

FdRead ReadUpTo(int fd, char* into, std::size_t size) {
  return ReadLoop(size, [&](std::size_t got) { return ::read(fd, into + got, size - got); });
}

FdRead ReadUpToAt(int fd, char* into, std::size_t size, std::uint64_t offset) {
  return ReadLoop(size, [&](std::size_t got) {
    return ::pread(fd, into + got, size - got, static_cast<off_t>(offset + got));
  });
}

}  // namespace tensavg
