// The work file that G makes sure exists beside the program; it is never
// written.
#pragma once

namespace tensavg {

inline constexpr const char* kWorkFileName = "TENSAVG.$$1";

// Creates the work file in the current directory when it is missing and
// leaves it as it is otherwise; a failure throws FileError naming it.
void TouchWorkFile();

}  // namespace tensavg
