// The data file, open for reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tensavg {

// What tells one state of a file from another: which file it is, its size and
// when it was last written (to the nanosecond). A file rewritten, truncated,
// appended to or replaced under the same name has another identity.
struct FileIdentity {
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;

  bool operator==(const FileIdentity&) const = default;
};

// It is read by position, so readers on several threads can share it. Only a
// regular file is taken: the file is read several times from its start (once
// per site loading), which a pipe or a device cannot offer.
class OpenedFile {
 public:
  // Throws FileError naming the file when it cannot be opened or is not a
  // regular file.
  explicit OpenedFile(const std::string& fileName);
  ~OpenedFile();
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  // Reads up to `size` bytes from byte `offset` into `into`; 0 at the end of
  // the file. Throws FileError on a read error.
  std::size_t ReadAt(std::int64_t offset, char* into, std::size_t size) const;
  const std::string& Name() const { return name_; }
  std::int64_t Size() const { return identity_.size; }  // when it was opened
  // The file's identity when it was opened, and as it is now.
  const FileIdentity& Identity() const { return identity_; }
  FileIdentity CurrentIdentity() const;

 private:
  std::string name_;
  int fd_ = -1;
  FileIdentity identity_;
};

}  // namespace tensavg
