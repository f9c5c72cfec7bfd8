#pragma once

#include <stdexcept>
#include <string>

#include "platform/output_file.h"

namespace tensavg {

// A file operation that failed; ends the program with this message.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The data file is no longer the file the first pass read (rewritten,
// truncated or replaced while the program ran).
class FileChanged : public FileError {
 public:
  explicit FileChanged(const std::string& fileName)
      : FileError(ShownName(fileName) +
                  " changed while the program ran; its sites are no longer where the first "
                  "reading found them. Start the program again to read it anew.") {}
};

}  // namespace tensavg
