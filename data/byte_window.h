// The bytes of the data file that are in memory: a window that slides over
// the file chunk by chunk, or bytes the caller holds already.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "data/opened_file.h"
#include "platform/cpu_features.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tensavg {

// The first byte in [p, end) for which `stops` holds, or end. Every scan of a
// field is this loop, with the bytes that end it.
template <class Stops>
const char* ScanUntil(const char* p, const char* end, Stops stops) {
  while (p != end && !stops(*p)) ++p;
  return p;
}

// The first CR or LF in [p, end), or end: ScanUntil for line ends, sixteen
// bytes at a time where the processor allows (lines are short). Defined here
// so that it is inlined into the loops that skip line after line.
inline const char* FindLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
    if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
  }
#endif
  return ScanUntil(p, end, [](char c) { return c == '\r' || c == '\n'; });
}

// The first byte in [p, end) that ends a field, or end: a comma or line
// end, and with `blanks` a blank too. Sixteen bytes at a time where the
// processor allows, since every number and text field of the file is found so.
inline const char* FindFieldEnd(const char* p, const char* end, bool blanks) {
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  // Without blanks, the comma stands in for the blank.
  const __m128i blank = _mm_set1_epi8(blanks ? ' ' : ',');
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits = _mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, comma), _mm_cmpeq_epi8(bytes, blank)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
    if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
  }
#endif
  if (blanks)
    return ScanUntil(p, end, [](char c) { return c == ',' || c == ' ' || c == '\r' || c == '\n'; });
  return ScanUntil(p, end, [](char c) { return c == ',' || c == '\r' || c == '\n'; });
}

// What one sweep of a record's line from `p` tells: where its first comma
// and its line end are, how many commas come before the line end, and whether
// a blank or a double quote follows the first comma. The readers that take a
// plain record at once (the census of the first pass, the site loading) ask
// this once per line instead of field by field.
struct LineSweep {
  static constexpr std::uint32_t kKeptCommas = 10;
  const char* firstComma = nullptr;  // null when no comma comes before the line end
  const char* lineEnd = nullptr;     // the first CR or LF, or end when there is none
  std::uint32_t commas = 0;
  bool blankOrQuoteAfterComma = false;
  // With the positions asked for, the first kKeptCommas commas (only those
  // counted are set: the sweep of every line does not clear them).
  const char* commaAt[kKeptCommas];
};

// The set bits of a 32-bit mask (no popcount instruction is assumed).
inline std::uint32_t CountBits32(std::uint32_t x) {
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0Fu;
  return (x * 0x01010101u) >> 24;
}

// The same for a 64-bit mask, in one pass.
inline std::uint32_t CountBits64(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<std::uint32_t>((x * 0x0101010101010101u) >> 56);
}

#if defined(__SSE2__)
// The line ends, commas and blanks or quotes among 16 bytes, as bit masks.
struct ByteMasks16 {
  std::uint32_t ends, commas, others;
};
inline ByteMasks16 MasksOf16(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const auto mask = [](__m128i hits) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
  };
  return {mask(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                            _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')))),
          mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(','))),
          mask(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                            _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'))))};
}
#endif

// The sweep of [p, end), with the commas' positions when `kPositions`:
// thirty-two bytes at a time where the processor allows.
template <bool kPositions = false>
LineSweep SweepLine(const char* p, const char* end) {
  LineSweep line;
  const auto keep = [&](const char* at) {
    if (line.commas < LineSweep::kKeptCommas) line.commaAt[line.commas] = at;
  };
#if defined(__SSE2__)
  // `width` bytes from p whose masks are given; true once the line end is met.
  const auto take = [&](std::uint32_t ends, std::uint32_t commas, std::uint32_t others) {
    // Only the bytes before the line end count.
    const std::uint32_t before = ends != 0 ? (ends & (0u - ends)) - 1 : ~0u;
    commas &= before;
    others &= before;
    if (line.firstComma == nullptr) {
      if (commas != 0) {
        const std::uint32_t first = commas & (0u - commas);
        line.firstComma = p + __builtin_ctz(first);
        others &= ~(first | (first - 1));
      } else {
        others = 0;
      }
    }
    if constexpr (kPositions) {
      for (std::uint32_t m = commas; m != 0; m &= m - 1) {
        keep(p + __builtin_ctz(m));
        ++line.commas;
      }
    } else {
      line.commas += CountBits32(commas);
    }
    line.blankOrQuoteAfterComma = line.blankOrQuoteAfterComma || others != 0;
    if (ends == 0) return false;
    line.lineEnd = p + __builtin_ctz(ends);
    return true;
  };
  // Most lines end within 64 bytes: their masks taken at once, with no
  // branch on where in them the line ends.
  if (end - p >= 64) {
    const ByteMasks16 m0 = MasksOf16(p), m1 = MasksOf16(p + 16), m2 = MasksOf16(p + 32),
                      m3 = MasksOf16(p + 48);
    const auto join = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
      return std::uint64_t{a} | std::uint64_t{b} << 16 | std::uint64_t{c} << 32 |
             std::uint64_t{d} << 48;
    };
    const std::uint64_t ends = join(m0.ends, m1.ends, m2.ends, m3.ends);
    if (ends != 0) {
      const std::uint64_t before = (ends & (0 - ends)) - 1;
      const std::uint64_t commas = join(m0.commas, m1.commas, m2.commas, m3.commas) & before;
      std::uint64_t others = join(m0.others, m1.others, m2.others, m3.others) & before;
      if (commas != 0) {
        const std::uint64_t first = commas & (0 - commas);
        line.firstComma = p + __builtin_ctzll(first);
        others &= ~(first | (first - 1));
      } else {
        others = 0;
      }
      if constexpr (kPositions) {
        for (std::uint64_t m = commas; m != 0; m &= m - 1) {
          keep(p + __builtin_ctzll(m));
          ++line.commas;
        }
      } else {
        line.commas = CountBits64(commas);
      }
      line.blankOrQuoteAfterComma = others != 0;
      line.lineEnd = p + __builtin_ctzll(ends);
      return line;
    }
  }
  for (; end - p >= 32; p += 32) {
    const ByteMasks16 low = MasksOf16(p), high = MasksOf16(p + 16);
    if (take(low.ends | high.ends << 16, low.commas | high.commas << 16,
             low.others | high.others << 16)) {
      return line;
    }
  }
  for (; end - p >= 16; p += 16) {
    const ByteMasks16 m = MasksOf16(p);
    if (take(m.ends, m.commas, m.others)) return line;
  }
#endif
  for (; p != end; ++p) {
    const char c = *p;
    if (c == '\r' || c == '\n') {
      line.lineEnd = p;
      return line;
    }
    if (c == ',') {
      if (line.firstComma == nullptr) line.firstComma = p;
      if constexpr (kPositions) keep(p);
      ++line.commas;
    } else if ((c == ' ' || c == '"') && line.firstComma != nullptr) {
      line.blankOrQuoteAfterComma = true;
    }
  }
  line.lineEnd = end;
  return line;
}

// Whether the processor has the 256-bit vectors and bit instructions of
// the wide forms below (SweepLineWide, ReadAniNumbersWide); asked once per
// run of lines, not per line.
inline bool HasWideVectors() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  return HasAvx2() && HasBmi1() && HasPopcnt();
#else
  return false;
#endif
}

// SweepLine<true> into `line` (fresh) on processors with HasWideVectors(): a
// line of up to 127 bytes is swept 64 bytes at a time by two 32-byte
// comparisons per byte kind, its commas counted and placed by bit
// instructions; any other line as SweepLine<true> sweeps it. The same
// result, bit for bit.
void SweepLineWide(const char* p, const char* end, LineSweep& line);

// Whether the processor also has the 512-bit vectors of byte lanes of the
// widest forms (SweepLineWidest, ReadAniNumbersWidest); asked as seldom.
inline bool HasWidestVectors() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  return HasWideVectors() && HasAvx512f() && HasAvx512bw();
#else
  return false;
#endif
}

// SweepLineWide on processors with HasWidestVectors(): each of the line's
// first two words of 64 bytes compared at once per byte kind. The same
// result, bit for bit.
void SweepLineWidest(const char* p, const char* end, LineSweep& line);

// The widths of the plain lines' sweep and numbers: the narrow forms, the
// 256-bit ones, the 512-bit ones. A reading takes the widest the processor
// has (WidestLineForms); a test may ask for any it has.
enum class PlainLineWidth { kNarrow, kWide, kWidest };
inline PlainLineWidth WidestLineForms() {
  if (HasWidestVectors()) return PlainLineWidth::kWidest;
  return HasWideVectors() ? PlainLineWidth::kWide : PlainLineWidth::kNarrow;
}

class ByteWindow {
 public:
  static constexpr int kEnd = -1;

  // Reads the file from byte `offset` on.
  ByteWindow(std::shared_ptr<const OpenedFile> file, std::int64_t offset);
  // Reads `bytes`, which are the file's bytes from `offset` on, without
  // copying them; they must outlive the window. When they are used up the
  // file ends there, unless `more` is given: then it is read on from the byte
  // after them.
  ByteWindow(std::string_view bytes, std::int64_t offset, std::shared_ptr<const OpenedFile> more);
  ByteWindow(ByteWindow&& other) noexcept;
  ByteWindow& operator=(ByteWindow&&) = delete;

  // The byte at the position, kEnd at the end of the file.
  int Peek() {
    if (pos_ == size_ && !Refill()) return kEnd;
    return static_cast<unsigned char>(data_[pos_]);
  }
  void Advance() { ++pos_; }

  // The unread bytes in memory are [Cursor(), End()); MoveTo moves the
  // position within them.
  const char* Cursor() const { return data_ + pos_; }
  const char* End() const { return data_ + size_; }
  void MoveTo(const char* p) {
    assert(p >= data_ && p <= data_ + size_);
    pos_ = static_cast<std::size_t>(p - data_);
  }
  // Where byte `offset` of the file is in memory, clamped to what is there.
  const char* At(std::int64_t offset) const {
    const std::int64_t room =
        std::clamp<std::int64_t>(offset - bufferOffset_, 0, static_cast<std::int64_t>(size_));
    return data_ + room;
  }

  // Bytes consumed since the start of the file.
  std::int64_t Offset() const { return bufferOffset_ + static_cast<std::int64_t>(pos_); }

  // Replaces the bytes in memory by the next chunk (keeping what KeepFrom
  // asks for); false at the end of the file.
  bool Refill();
  // Reads the next chunk after the bytes in memory, the unread ones kept as
  // well as those KeepFrom asks for; pointers into the window are then
  // stale. False at the end of the file, and when the bytes in memory are
  // the caller's (nothing is read then).
  bool ReadMore();

  // Keeps every byte from `offset` on in memory as reading goes on, until
  // KeepFrom is called again; -1 keeps nothing. Only bytes still in memory
  // can be kept: those from the offset of the last KeepFrom, and the current
  // chunk. At most kKeptBytes are kept: once more have been read, none are
  // (KeptAll is then false), so that memory does not grow with a long line.
  static constexpr std::size_t kKeptBytes = 1 << 20;
  void KeepFrom(std::int64_t offset);
  // Whether every byte since the last KeepFrom is still kept.
  bool KeptAll() const { return !keptLost_; }
  // The kept bytes from `begin` to `end`: `begin` at or after the kept
  // offset, `end` not past what has been read.
  std::string_view Kept(std::int64_t begin, std::int64_t end) const {
    assert(begin >= bufferOffset_ && begin <= end);
    assert(end <= bufferOffset_ + static_cast<std::int64_t>(size_));
    return {data_ + (begin - bufferOffset_), static_cast<std::size_t>(end - begin)};
  }

 private:
  bool Fill(bool keepUnread);

  std::shared_ptr<const OpenedFile> file_;  // none: the caller's bytes are all there is
  std::vector<char> buffer_;                // chunks read from the file
  const char* data_ = nullptr;              // the bytes in memory: buffer_ or the caller's
  std::size_t pos_ = 0;
  std::size_t size_ = 0;
  std::int64_t bufferOffset_ = 0;  // file offset of data_[0]
  bool atEnd_ = false;
  std::int64_t keepFrom_ = -1;  // bytes from here on stay in the buffer
  bool keptLost_ = false;       // more than kKeptBytes were to be kept
};

}  // namespace tensavg
