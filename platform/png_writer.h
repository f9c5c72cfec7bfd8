// Saving a frame: its pixels as a PNG image, its text grid as a text file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/frame.h"

namespace tensavg {

// Writes the frame as a 640 x 480 PNG of 4-bit palette indexes, the palette being kPalette: any
// decoder shows each pixel in its kPalette colour. On failure returns false and, when `error` is
// given, puts there a message naming the file.
bool WritePng(const std::string& path, const Frame& frame, std::string* error);

// Writes a width x height picture of 8-bit RGB triples, row-major without padding, as a 24-bit
// PNG (for pictures that are not a 16-colour screen). Same error reporting.
bool WriteRgbPng(const std::string& path, int width, int height, const std::uint8_t* rgb,
                 std::string* error);

// Writes the 30 text rows, each exactly 80 characters followed by '\n'. Same error reporting.
bool WriteTextRows(const std::string& path, const Frame& frame, std::string* error);

}  // namespace tensavg
