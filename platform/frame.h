// The picture the program draws: 640 x 480 pixels of 4-bit colour indexes and
// the 30 x 80 grid of text cells laid over them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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

// N values of T on the heap, zero-initialised, copied whole: a fixed-size
// array that keeps a frame (300 KB) off the stack of whoever holds one.
template <class T, std::size_t N>
class HeapArray {
 public:
  HeapArray() : values_(new T[N]()) {}
  HeapArray(const HeapArray& other) : HeapArray() { *this = other; }
  HeapArray& operator=(const HeapArray& other) {
    if (this != &other) std::copy(other.begin(), other.end(), begin());
    return *this;
  }

  static constexpr std::size_t size() { return N; }
  T* data() { return values_.get(); }
  const T* data() const { return values_.get(); }
  T& operator[](std::size_t i) { return values_[i]; }
  const T& operator[](std::size_t i) const { return values_[i]; }
  T* begin() { return data(); }
  T* end() { return data() + N; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + N; }
  void fill(const T& value) { std::fill(begin(), end(), value); }
  friend bool operator==(const HeapArray& a, const HeapArray& b) {
    return std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  std::unique_ptr<T[]> values_;
};

using FramePixels = HeapArray<std::uint8_t, kScreenWidth * kScreenHeight>;

struct Frame {
  // Row-major, pixel (column x, row y) at pixels[y * kScreenWidth + x].
  FramePixels pixels;
  // What was last printed in each cell, row-major; blanks where nothing was.
  HeapArray<char, kTextRows * kTextColumns> text;

  Frame() { text.fill(' '); }
  std::uint8_t At(int x, int y) const { return pixels[y * kScreenWidth + x]; }
  // Row 1 to 30, exactly 80 characters.
  std::string TextRow(int row) const {
    return std::string(text.data() + (row - 1) * kTextColumns, kTextColumns);
  }
};

}  // namespace tensavg
