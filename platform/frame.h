// The picture the program draws: 640 x 480 pixels of 4-bit colour indexes and
// the 30 x 80 grid of text cells laid over them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "platform/text/utf8.h"

#if defined(__has_include)
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#define TENSAVG_HEAP_ARRAY_MAPS 1
#endif
#endif

namespace tensavg {

// Fresh zero pages of their own for `bytes`, and giving them back; where the
// system has no such mappings, MapZeroed gives nothing and the caller takes
// calloc's.
#if defined(TENSAVG_HEAP_ARRAY_MAPS)
inline void* MapZeroed(std::size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}
inline void Unmap(void* p, std::size_t bytes) {
  ::munmap(p, bytes);
}
inline constexpr bool kCanMapZeroed = true;
#else
inline void* MapZeroed(std::size_t) {
  return nullptr;
}
inline void Unmap(void*, std::size_t) {}
inline constexpr bool kCanMapZeroed = false;
#endif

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
// array that keeps a frame (300 KB) off the stack of whoever holds one. A
// large array is a mapping of its own, fresh zero pages that are touched only
// when written (calloc clears the part of such a block that the allocator
// had at hand already); a small one comes from calloc.
template <class T, std::size_t N>
class HeapArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);
  static constexpr std::size_t kBytes = N * sizeof(T);
  static constexpr bool kMapped = kCanMapZeroed && kBytes >= (64u << 10);

 public:
  HeapArray() : values_(Allocate()) {
    if (!values_) throw std::bad_alloc();
  }
  HeapArray(const HeapArray& other) : HeapArray() { *this = other; }
  HeapArray& operator=(const HeapArray& other) {
    if (this != &other) std::copy(other.begin(), other.end(), begin());
    return *this;
  }
  friend void swap(HeapArray& a, HeapArray& b) noexcept { a.values_.swap(b.values_); }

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
  static T* Allocate() {
    if constexpr (kMapped) return static_cast<T*>(MapZeroed(kBytes));
    return static_cast<T*>(std::calloc(N, sizeof(T)));
  }
  struct Free {
    void operator()(T* p) const {
      if constexpr (kMapped) {
        Unmap(p, kBytes);
      } else {
        std::free(p);
      }
    }
  };
  std::unique_ptr<T[], Free> values_;
};

using FramePixels = HeapArray<std::uint8_t, kScreenWidth * kScreenHeight>;

struct Frame {
  // Row-major, pixel (column x, row y) at pixels[y * kScreenWidth + x].
  FramePixels pixels;
  // The character last printed in each cell, row-major; blanks where nothing
  // was, '?' where the font has no glyph for what was printed.
  HeapArray<char32_t, kTextRows * kTextColumns> text;

  Frame() { text.fill(U' '); }
  friend void swap(Frame& a, Frame& b) noexcept {
    swap(a.pixels, b.pixels);
    swap(a.text, b.text);
  }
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
