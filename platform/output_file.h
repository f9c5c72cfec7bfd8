// Every file the program writes goes through here, so that no output can hang the program, be
// created through a symbolic link that points nowhere, or be left half-written.
//
// The rules, by kind of output:
// - An image (--png) or a text screen (--text) is a regular file, a terminal or /dev/null.
// - The means file and the selection file are regular files only; the selection file is
//   replaced by a rename, so its folder must always be writable.
// - The work file is a regular file that is made to exist and never written.
// Opening never blocks: the file is opened with O_NONBLOCK, which is cleared once the file is
// known to be of an allowed kind, so a FIFO without a reader is refused at once instead of
// waiting for one. A file that does not exist is created with O_EXCL | O_NOFOLLOW, so a
// symbolic link in its place (even one to nothing) is never followed to create a file
// elsewhere; an existing file is opened through its links as usual.
//
// Errors are returned as messages that name the file (through ShownName) and the problem; an
// empty message means success. Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tensavg {

enum class OutputKind { Image, TextScreen, Means, Selection, WorkFile };

// The path as it may be shown on a terminal: control characters (below 0x20, 0x7f, and the C1
// controls U+0080 to U+009F) and bytes that are not UTF-8 become \n, \t, \r or \xHH; everything
// else, including UTF-8 letters, is kept.
std::string ShownName(std::string_view path);

// The check made at start, before anything is drawn: can `path` be written as an output of
// `kind`? An existing file must be of an allowed type and writable; for a file that does not
// exist yet, its folder must exist and be writable; the folder of the selection file must be
// writable in every case. A symbolic link to nothing is refused. Nothing is created or
// changed. Returns an empty string when fine, else a message naming the file.
std::string CheckOutputPath(const std::string& path, OutputKind kind);

// An open output file; closes it when destroyed. Move-only.
class OutputFile {
 public:
  OutputFile() = default;
  explicit OutputFile(int fd) : fd_(fd) {}
  OutputFile(OutputFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  int fd() const { return fd_; }
  // Hands the descriptor over (to fdopen, say); this object no longer closes it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  bool is_open() const { return fd_ >= 0; }
  // Closes the file; returns 0, or the errno of a failed close (a write the system had
  // accepted may then be lost).
  int Close();

 private:
  int fd_ = -1;
};

enum class OpenMode {
  Truncate,  // written from its start, whatever it held is gone
  // Written from its start over what it held, which stays until WriteOver cuts
  // the file to the new length.
  Overwrite,
  Append,  // every write lands at its end
  Touch,   // made to exist, opened for writing but not meant to be written
};

struct OpenedOutput {
  OutputFile file;    // open when `error` is empty
  std::string error;  // a message naming the file, or empty
};

// Opens `path` as an output of `kind` without ever blocking, creating it when it does not exist
// (mode 0666 less the umask). The file is refused, and nothing is left open, when it is of a
// type the kind does not allow (a FIFO, a folder, a device other than a terminal or /dev/null
// for images and text screens, any device for the others), or when it is a symbolic link to
// nothing.
OpenedOutput OpenOutput(const std::string& path, OutputKind kind, OpenMode mode);

// Writes `size` bytes from the start of a file opened with OpenMode::Overwrite,
// then cuts a regular file to what was written (also when writing fails
// part-way), so that it holds what a truncated file written the same way
// would. The file is not truncated before it is written because, on ext4, a
// file truncated to nothing and written again is flushed to disk when it is
// closed, which costs more than a whole headless run. Returns 0 or an errno.
int WriteOver(const OutputFile& file, const std::uint8_t* data, std::size_t size);

// Makes the work file exist without writing to it (it is a regular file, created when absent,
// a symbolic link to nothing refused). Returns an error message or empty.
std::string TouchWorkFile(const std::string& path);

// Appends `row` to the regular file `path` (kind Means or Selection), all or nothing:
// - when the file is empty, `headerWhenEmpty` is written before the row;
// - when its last byte is not '\n', a '\n' is written first, so the row starts a fresh line;
// - header or line end and row go in one write call; if that write fails or is short, the file
//   is cut back to the length it had, so nothing of the row stays and nothing before it is lost.
// Returns an empty string when the row is in the file, else a message naming the file.
std::string AppendWhole(const std::string& path, OutputKind kind, std::string_view row,
                        std::string_view headerWhenEmpty = {});

// Called by RewriteAtomically once the new contents are complete and synced in the temporary
// file, just before it is renamed over the target. Tests use it to stop the process there.
using BeforeRename = void (*)(const std::string& temporaryPath);

// Replaces the contents of `path` with `bytes` so that, whatever happens at any moment (a crash,
// a kill, a full disk), the file holds either its old contents or the new ones, complete: the
// bytes go to a new temporary file beside the target (same folder, so the rename stays on one
// filesystem), which is synced, given the target's permissions, renamed over the target, and the
// folder synced so that the rename itself survives a power loss. When the target is a symbolic
// link, the file it points to is replaced and the link kept. On failure the temporary file is
// removed and the target left as it was. Returns an empty string when done, else a message
// naming the file as an output of `kind`.
std::string RewriteAtomically(const std::string& path, OutputKind kind, std::string_view bytes,
                              BeforeRename beforeRename = nullptr);

}  // namespace tensavg
