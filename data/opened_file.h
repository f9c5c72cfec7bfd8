// The data file, open for reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tensavg {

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
  std::int64_t Size() const { return size_; }  // when it was opened

 private:
  std::string name_;
  int fd_ = -1;
  std::int64_t size_ = 0;
};

}  // namespace tensavg
