/*
 * Opens a data file, refuses whatever is not a regular file, and then serves reads by offset. The
 * constructor records the file's identity from the same descriptor that the reads use, and
 * CurrentIdentity takes it afresh for comparison. Failures leave as FileError with the file's name
 * in the text.
 */
#include "data/opened_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "data/file_error.h"
#include "platform/output_file.h"

namespace tensavg {

namespace {

// One line naming the failure and the file, such as "File not found: a.dat".
std::string FailureText(int error, const std::string& fileName) {
  const std::string shown = ShownName(fileName);
  switch (error) {
    case ENOENT:
      return "File not found: " + shown;
    case EACCES:
    case EPERM:
      return "Permission denied: " + shown;
    case EISDIR:
      return "Is a directory: " + shown;
    default:
      return std::string(std::strerror(error)) + ": " + shown;
  }
}

FileIdentity IdentityOf(const struct stat& status) {
  FileIdentity id;
  // Device and inode tell which file it is; size and modification time change when it is rewritten
  // in place.
  id.device = static_cast<std::uint64_t>(status.st_dev);
  id.inode = static_cast<std::uint64_t>(status.st_ino);
  id.size = static_cast<std::int64_t>(status.st_size);
  id.modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
  id.modifiedNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
  return id;
}

}  // namespace

OpenedFile::OpenedFile(const std::string& fileName) : name_(fileName) {
  // Opened without waiting so that a FIFO given as the data file cannot block
  // the program before the check below refuses it.
  fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) throw FileError(FailureText(errno, fileName));
  struct stat status {};
  std::string failure;
  if (::fstat(fd_, &status) != 0) {
    failure = FailureText(errno, fileName);
  } else if (S_ISDIR(status.st_mode)) {
    // Opening a directory read-only succeeds, so no errno exists here and EISDIR is supplied by
    // hand.
    failure = FailureText(EISDIR, fileName);
  } else if (!S_ISREG(status.st_mode)) {
    failure = "Not a regular file: " + ShownName(fileName);
  }
  // The destructor does not run when a constructor throws, so the descriptor must be closed here
  // first.
  if (!failure.empty()) {
    ::close(fd_);
    throw FileError(failure);
  }
  identity_ = IdentityOf(status);
}

// Asks the open descriptor, not the path: another file renamed over the name goes unnoticed.
FileIdentity OpenedFile::CurrentIdentity() const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) throw FileError(FailureText(errno, name_));
  return IdentityOf(status);
}

OpenedFile::~OpenedFile() {
  ::close(fd_);
}

std::size_t OpenedFile::ReadAt(std::int64_t offset, char* into, std::size_t size) const {
  for (;;) {
    // pread leaves the shared file position alone. A short count is returned as it is; only an
    // interrupted call is repeated.
    const ssize_t n = ::pread(fd_, into, size, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EISDIR) throw FileError(FailureText(EISDIR, name_));
    throw FileError("Read error: " + ShownName(name_));
  }
}

}  // namespace tensavg
