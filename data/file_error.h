#pragma once

#include <stdexcept>
#include <string>

namespace tensavg {

// A file operation that failed; ends the program with this message.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tensavg
