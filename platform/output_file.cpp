/*
 * Checks, opens and writes the program's output files, and words a failure as one sentence for the
 * operator. CheckOutputPath tests a path without creating anything, while OpenOutput repeats the
 * type test on the file it really opened. From there bytes go over the old contents (WriteOver),
 * onto the end as one row (AppendWhole), or into a temporary file that is renamed over the target
 * (RewriteAtomically). Functions returning a string give an empty one for success; those returning
 * an int give 0 or an errno value.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace tensavg {
namespace {

std::string_view KindName(OutputKind kind) {
  switch (kind) {
    case OutputKind::Image:
      return "image file";
    case OutputKind::TextScreen:
      return "text file";
    case OutputKind::Means:
      return "means file";
    case OutputKind::Selection:
      return "selection file";
    case OutputKind::WorkFile:
      return "work file";
  }
  return "file";
}

// The name passes through ShownName, so control characters in a path cannot disturb the terminal
// that shows the message.
std::string Refusal(OutputKind kind, const std::string& path, std::string_view reason) {
  std::string message = "Cannot write the ";
  message += KindName(kind);
  message += ' ';
  message += ShownName(path);
  message += ": ";
  message += reason;
  return message;
}

std::string ErrnoText(int error) {
  return std::strerror(error);
}

bool DevicesAllowed(OutputKind kind) {
  return kind == OutputKind::Image || kind == OutputKind::TextScreen;
}

// Compares device numbers instead of names, so another node or a link for the same device counts
// too.
bool IsNullDevice(const struct stat& status) {
  struct stat null {};
  return S_ISCHR(status.st_mode) && ::stat("/dev/null", &null) == 0 &&
         status.st_rdev == null.st_rdev;
}

// Why a file of this type cannot be an output of `kind`, or empty when it can. `isTerminal`
// says whether the file, a character device, is a terminal.
std::string TypeRefusal(OutputKind kind, const struct stat& status, bool isTerminal) {
  // A regular file suits every kind; the tests below only choose between the devices allowed and
  // the wording of a refusal.
  if (S_ISREG(status.st_mode)) return {};
  if (S_ISDIR(status.st_mode)) return "it is a folder";
  if (DevicesAllowed(kind)) {
    if (IsNullDevice(status) || (S_ISCHR(status.st_mode) && isTerminal)) return {};
    if (S_ISFIFO(status.st_mode)) return "it is a FIFO, not a regular file, terminal or /dev/null";
    return "it is not a regular file, a terminal or /dev/null";
  }
  if (S_ISFIFO(status.st_mode)) return "it is a FIFO, not a regular file";
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
    return "it is a device, not a regular file";
  return "it is not a regular file";
}

// Whether the character device at `path` is a terminal; opening it neither blocks nor makes it
// the controlling terminal.
bool PathIsTerminal(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool terminal = ::isatty(fd) != 0;
  ::close(fd);
  return terminal;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  // "out.csv" gives ".", "/out.csv" gives "/", and "a/b/out.csv" gives "a/b".
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a path stands for: the target of a symbolic link, else the path itself.
std::string ResolvedTarget(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char resolved[PATH_MAX];
  // realpath fails for a link to nothing, and the link's own path is then returned.
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

std::string FolderRefusal(OutputKind kind, const std::string& path, const std::string& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) {
    return Refusal(
        kind, path,
        "its folder " + ShownName(folder) + " cannot be reached (" + ErrnoText(errno) + ")");
  }
  if (!S_ISDIR(status.st_mode)) {
    return Refusal(kind, path, ShownName(folder) + " is not a folder");
  }
  // Creating or renaming an entry in a folder takes both write and search permission on it.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return Refusal(
        kind, path,
        "its folder " + ShownName(folder) + " is not writable (" + ErrnoText(errno) + ")");
  }
  return {};
}

int AccessNeeded(OutputKind kind) {
  // The means file is read back for its last byte; the selection file is read at start.
  return kind == OutputKind::Means || kind == OutputKind::Selection ? R_OK | W_OK : W_OK;
}

// The error comes in by value because the lstat here may overwrite errno. ENOENT alone cannot tell
// a missing folder from a link whose target is gone, so the path itself is looked at.
std::string DanglingOrError(OutputKind kind, const std::string& path, int error) {
  struct stat link {};
  if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    return Refusal(kind, path, "it is a symbolic link to nothing");
  }
  if (error == ENXIO) return Refusal(kind, path, "it is a FIFO or socket with no reader");
  return Refusal(kind, path, ErrnoText(error));
}

// Writes all of `bytes`, going on after a partial write; returns 0 or the errno.
int WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Counting a write of 0 bytes as progress would make this loop endless, so it becomes an I/O
    // error.
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// The length of the UTF-8 sequence at `text[i]` (1 for a byte that starts no valid one);
// `shown` tells whether it may reach a terminal raw: valid, and not a C1 control.
std::size_t Utf8Length(std::string_view text, std::size_t i, bool& shown) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t point = 0;
  // C0 and C1 could only start overlong forms and 80 to BF are continuation bytes, so none of them
  // gets a length.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07;
  }
  shown = false;
  if (length == 0 || i + length > text.size()) return 1;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 1;
    // Each continuation byte adds six bits: for E2 82 AC the point goes from 2 to 0x82 to 0x20AC.
    point = (point << 6) | (byte(i + k) & 0x3F);
  }
  const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  // Refuses overlong forms (E0 80 80 would be 0, below 0x800), points past the Unicode range and
  // surrogates. Returning 1 lets the caller escape just the lead byte and look at the next byte
  // afresh.
  if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 1;
  // The C1 controls are control characters too.
  shown = point > 0x9F;
  return length;
}

void AppendHexEscape(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

}  // namespace

std::string ShownName(std::string_view path) {
  std::string shown;
  shown.reserve(path.size());
  for (std::size_t i = 0; i < path.size();) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c >= 0x20 && c < 0x7F) {
      shown += path[i++];
    } else if (c == '\n') {
      shown += "\\n", ++i;
    } else if (c == '\t') {
      shown += "\\t", ++i;
    } else if (c == '\r') {
      shown += "\\r", ++i;
    } else if (c < 0x80) {
      AppendHexEscape(shown, c), ++i;
    } else {
      bool valid = false;
      const std::size_t length = Utf8Length(path, i, valid);
      if (valid) {
        shown.append(path.substr(i, length));
      } else {
        // An invalid sequence has length 1 here, but a C1 control has 2: C2 85 is written as
        // \xc2\x85.
        for (std::size_t k = 0; k < length; ++k) {
          AppendHexEscape(shown, static_cast<unsigned char>(path[i + k]));
        }
      }
      i += length;
    }
  }
  return shown;
}

// Returns the refusal, or an empty string when the path looks writable. The answer holds for this
// moment only, so OpenOutput can still fail afterwards.
std::string CheckOutputPath(const std::string& path, OutputKind kind) {
  if (path.empty()) return Refusal(kind, path, "the name is empty");
  struct stat link {};
  // lstat sees a link itself, so a link to nothing gets past this point and is reported by the
  // stat below. For a name not there yet, what matters is whether its folder accepts a new entry.
  if (::lstat(path.c_str(), &link) != 0) {
    if (errno != ENOENT) return Refusal(kind, path, ErrnoText(errno));
    return FolderRefusal(kind, path, FolderOf(path));
  }
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return DanglingOrError(kind, path, errno);

  // The order of the tests matters: PathIsTerminal opens the path, which is done for character
  // devices alone and only when the kind may go to one.
  const bool terminal = S_ISCHR(status.st_mode) && DevicesAllowed(kind) && PathIsTerminal(path);
  const std::string refusal = TypeRefusal(kind, status, terminal);
  if (!refusal.empty()) return Refusal(kind, path, refusal);
  if (::access(path.c_str(), AccessNeeded(kind)) != 0) {
    return Refusal(kind, path, "it is not writable (" + ErrnoText(errno) + ")");
  }
  // RewriteAtomically puts its temporary file beside the link's target, so that folder is checked
  // and not the one holding the link.
  if (kind == OutputKind::Selection)
    return FolderRefusal(kind, path, FolderOf(ResolvedTarget(path)));
  return {};
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    // The descriptor has one owner at a time; left in both objects it would be closed twice, the
    // second time perhaps hitting an unrelated file that had reused the number.
    other.fd_ = -1;
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Reports what the destructor must drop: some filesystems tell of a failed write only at close.
// The descriptor is given up even on an error, so a second call returns 0 and closes nothing.
int OutputFile::Close() {
  if (fd_ < 0) return 0;
  const int result = ::close(fd_);
  fd_ = -1;
  return result == 0 ? 0 : errno;
}

OpenedOutput OpenOutput(const std::string& path, OutputKind kind, OpenMode mode) {
  OpenedOutput opened;
  // Without O_NONBLOCK, opening a FIFO that has no reader would hang the program; with it, a
  // write-only open fails with ENXIO, which DanglingOrError puts into words.
  int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // Append also needs reading, since AppendWhole looks at the last byte of the file.
  flags |= mode == OpenMode::Append ? O_RDWR | O_APPEND : O_WRONLY;
  // First as a new file, which never follows a link; then, when something is there, as it is.
  int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (fd < 0 && errno == EEXIST) {
    // O_CREAT is absent here, so a link to nothing gives ENOENT instead of creating its target.
    // Append and Touch leave the old contents alone.
    fd = ::open(path.c_str(), flags | (mode == OpenMode::Truncate ? O_TRUNC : 0));
  }
  if (fd < 0) {
    opened.error = DanglingOrError(kind, path, errno);
    return opened;
  }
  // From here the descriptor has an owner, and each early return below closes it.
  OutputFile file(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    opened.error = Refusal(kind, path, ErrnoText(errno));
    return opened;
  }
  // Judged on the open descriptor, so a path exchanged since an earlier check cannot slip in
  // another type of file.
  const std::string refusal = TypeRefusal(kind, status, ::isatty(fd) != 0);
  if (!refusal.empty()) {
    opened.error = Refusal(kind, path, refusal);
    return opened;
  }
  const int current = ::fcntl(fd, F_GETFL);
  // Non-blocking mode was for the open alone; left on, a write to a busy terminal could fail with
  // EAGAIN instead of waiting.
  if (current < 0 || ::fcntl(fd, F_SETFL, current & ~O_NONBLOCK) != 0) {
    opened.error = Refusal(kind, path, ErrnoText(errno));
    return opened;
  }
  opened.file = std::move(file);
  return opened;
}

// Writes from the descriptor's current position, which must be the start of the file, because the
// number of bytes written is then taken as the file's length.
int WriteOver(const OutputFile& file, const std::uint8_t* data, std::size_t size) {
  const int fd = file.fd();
  std::size_t written = 0;
  int error = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  struct stat status {};
  // Cuts off what an older, longer file leaves behind: 300 bytes over 500 end in a cut to 300.
  // After a failed write the file is cut to the part that was written, and the write's error is
  // kept over one from the cut.
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      status.st_size != static_cast<off_t>(written) &&
      ::ftruncate(fd, static_cast<off_t>(written)) != 0 && error == 0) {
    error = errno;
  }
  return error;
}

// Creates the file when it is missing and otherwise proves that it opens for writing, leaving its
// contents as they are.
std::string TouchWorkFile(const std::string& path) {
  OpenedOutput opened = OpenOutput(path, OutputKind::WorkFile, OpenMode::Touch);
  if (!opened.error.empty()) return opened.error;
  const int error = opened.file.Close();
  return error == 0 ? std::string() : Refusal(OutputKind::WorkFile, path, ErrnoText(error));
}

// Neither the row nor the header is given a line end here; both must bring their own.
std::string AppendWhole(const std::string& path, OutputKind kind, std::string_view row,
                        std::string_view headerWhenEmpty) {
  OpenedOutput opened = OpenOutput(path, kind, OpenMode::Append);
  if (!opened.error.empty()) return opened.error;
  const int fd = opened.file.fd();
  struct stat status {};
  if (::fstat(fd, &status) != 0) return Refusal(kind, path, ErrnoText(errno));
  const off_t before = status.st_size;

  std::string bytes;
  if (before == 0) {
    bytes = headerWhenEmpty;
  } else {
    char last = '\n';
    if (::pread(fd, &last, 1, before - 1) != 1) return Refusal(kind, path, ErrnoText(errno));
    // A last line without its end would run into the new row: after "1,2" the row "3,4" is written
    // as a line break and then "3,4".
    if (last != '\n') bytes = "\n";
  }
  bytes += row;

  // One call: a signal before anything is written restarts it, anything else is final.
  ssize_t written = 0;
  do {
    written = ::write(fd, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  // A short write, as on a full disk, would leave half a row, so the file is cut back to the
  // length it had before.
  if (written != static_cast<ssize_t>(bytes.size())) {
    std::string reason = written < 0 ? ErrnoText(errno)
                                     : "only " + std::to_string(written) + " of " +
                                           std::to_string(bytes.size()) + " bytes could be written";
    if (::ftruncate(fd, before) != 0) {
      reason += "; cutting it back to its former length failed too (" + ErrnoText(errno) + ")";
    }
    return Refusal(kind, path, reason);
  }
  const int error = opened.file.Close();
  return error == 0 ? std::string() : Refusal(kind, path, ErrnoText(error));
}

// Readers of the path see either the old contents or the new, never a half-written file. A failure
// up to the rename leaves the old file in place; one in the folder sync is reported although the
// new contents already stand there.
std::string RewriteAtomically(const std::string& path, OutputKind kind, std::string_view bytes,
                              BeforeRename beforeRename) {
  const std::string target = ResolvedTarget(path);
  struct stat old {};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) return Refusal(kind, path, TypeRefusal(kind, old, false));

  // A name of this process's own; one left by a crash with the same process id is skipped.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // Beside the target because rename cannot cross filesystems. Process 123 tries ".tmp-123",
    // then ".tmp-123-1", and so on; an error other than an existing name ends the search.
    temporary = target + ".tmp-" + std::to_string(::getpid());
    if (attempt > 0) temporary += "-" + std::to_string(attempt);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    return Refusal(kind, path,
                   "cannot create a temporary file beside it (" + ErrnoText(errno) + ")");
  }
  int error = WriteAll(fd, bytes);
  // The new file starts with default permissions, so those of the old one are copied before it
  // takes the name.
  if (error == 0 && existed && ::fchmod(fd, old.st_mode & 07777) != 0) error = errno;
  // The data must reach the disk before the rename does, or a crash between the two could leave
  // the name on an empty or partial file.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // Runs after an earlier error too, so the descriptor is not leaked, and the first error is kept.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return Refusal(kind, path, ErrnoText(error));
  }

  // Called with the temporary file complete, synced and closed, while the target still has its old
  // contents.
  if (beforeRename) beforeRename(temporary);
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    error = errno;
    ::unlink(temporary.c_str());
    return Refusal(kind, path, ErrnoText(error));
  }

  // The rename is a change to the folder, so the folder needs a sync of its own to survive a power
  // loss.
  const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0)
    return Refusal(kind, path, "its folder cannot be synced (" + ErrnoText(errno) + ")");
  // Some filesystems cannot sync a folder (EINVAL); the rename is then as safe as they make it.
  if (::fsync(folder) != 0 && errno != EINVAL) error = errno;
  ::close(folder);
  if (error != 0)
    return Refusal(kind, path, "its folder cannot be synced (" + ErrnoText(error) + ")");
  return {};
}

}  // namespace tensavg
