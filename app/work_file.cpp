/*
 * Opens the work file for appending and closes it at once, so a missing file is created and
 * existing content stays.
 */
#include "app/work_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "data/file_error.h"

namespace tensavg {

void TouchWorkFile() {
  std::FILE* file = std::fopen(kWorkFileName, "a");
  if (file == nullptr) {
    throw FileError(std::string("Cannot create work file: ") + kWorkFileName + " (" +
                    std::strerror(errno) + ")");
  }
  std::fclose(file);
}

}  // namespace tensavg
