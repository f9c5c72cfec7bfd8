// The 8 x 16 character glyphs of the text grid.
#pragma once

#include <array>
#include <cstdint>

#include "platform/frame.h"

namespace tensavg {

// One glyph: byte r is pixel row r of the cell from the top, bit 7 its leftmost pixel.
using Glyph = std::array<std::uint8_t, kCellHeight>;

// True for the characters the font draws: printable ASCII (32 to 126), the
// Latin-1 letters and signs (160 to 255) and most of what Windows-1252 adds
// (the euro sign, curly quotes, dashes, Œ, Š, Ž, ...).
bool HasGlyph(char32_t c);

// The glyph of a character; any character the font does not draw gets a
// hollow box, so that a stray byte is visible on the screen rather than
// silently blank.
const Glyph& GlyphFor(char32_t c);

}  // namespace tensavg
