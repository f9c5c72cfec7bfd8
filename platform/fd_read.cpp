#include "platform/fd_read.h"

#include <unistd.h>

#include <cerrno>

namespace tensavg {

FdRead ReadUpTo(int fd, char* into, std::size_t size) {
  FdRead result;
  while (result.got < size) {
    const ssize_t n = ::read(fd, into + result.got, size - result.got);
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

FdRead ReadUpToAt(int fd, char* into, std::size_t size, std::uint64_t offset) {
  FdRead result;
  while (result.got < size) {
    const ssize_t n =
        ::pread(fd, into + result.got, size - result.got, static_cast<off_t>(offset + result.got));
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

}  // namespace tensavg
