// Saving a frame: its pixels as a PNG image, its text grid as a text file.
#pragma once

#include <string>

#include "platform/frame.h"

namespace tensavg {

// Writes the frame as a 640 x 480 8-bit RGB PNG, each colour index through kPalette. On failure
// returns false and, when `error` is given, puts there a message naming the file.
bool WritePng(const std::string& path, const Frame& frame, std::string* error);

// Writes the 30 text rows, each exactly 80 characters followed by '\n'. Same error reporting.
bool WriteTextRows(const std::string& path, const Frame& frame, std::string* error);

}  // namespace tensavg
