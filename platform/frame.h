// The picture the program draws: 640 x 480 pixels of 4-bit colour indexes and
// the 30 x 80 grid of text cells laid over them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/text/utf8.h"

namespace tensavg {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kTextRows = 30;
inline constexpr int kTextColumns = 80;
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;

inline constexpr std::uint8_t kBlack = 0;
inline constexpr std::uint8_t kDarkGrey = 8;
inline constexpr std::uint8_t kWhite = 15;
inline constexpr std::uint8_t kDefaultColour = kWhite;

struct Rgb {
  std::uint8_t r, g, b;
};

// The standard 16-colour palette.
inline constexpr std::array<Rgb, 16> kPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

struct Frame {
  // Row-major, pixel (column x, row y) at pixels[y * kScreenWidth + x].
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels{};
  // The character last printed in each cell, row-major; blanks where nothing
  // was, '?' where the font has no glyph for what was printed.
  std::array<char32_t, kTextRows * kTextColumns> text{};

  Frame() { text.fill(U' '); }
  std::uint8_t At(int x, int y) const { return pixels[y * kScreenWidth + x]; }
  // Row 1 to 30, exactly 80 characters, in UTF-8.
  std::string TextRow(int row) const {
    std::string line;
    line.reserve(kTextColumns);
    for (int column = 0; column < kTextColumns; ++column) {
      AppendUtf8(line, text[static_cast<std::size_t>((row - 1) * kTextColumns + column)]);
    }
    return line;
  }
};

}  // namespace tensavg
