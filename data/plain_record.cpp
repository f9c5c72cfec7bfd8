// The nine numbers of a plain ANI line, whose commas the line's sweep found.
// Most fields are short decimals such as "1867.03": up to eight bytes after
// the sign, the digits and one point. Such a field is read from one 8-byte
// load, independently of the others: the bytes that are not digits found all
// at once, the digits gathered without the point and turned into their
// integer with three multiplications (eight digits in parallel). The value is
// then that of ParseNumber's short form, the integer (below 2^24) over the
// power of ten (number_form::ShortValue). Any other field is handed to
// ParseNumberField. Written here rather than left to fast_float: a whole line,
// its sweep included, takes about the time fast_float's from_chars takes for
// the nine numbers alone (BM_PlainAniLine, some 60 ns either way), with the
// same floats.
#include "data/plain_record.h"

#include <cstring>
#include <string_view>

#include "data/number_text.h"

namespace tensavg {

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;

// The masks of the bytes [0, n), n from 0 to 8.
constexpr std::uint64_t kLowBytes[9] = {
    0,
    0xFFULL,
    0xFFFFULL,
    0xFFFFFFULL,
    0xFFFFFFFFULL,
    0xFFFFFFFFFFULL,
    0xFFFFFFFFFFFFULL,
    0xFFFFFFFFFFFFFFULL,
    ~std::uint64_t{0},
};

// The bytes [0, n) of x kept, the others zero (n from 0 to 8): one load
// from the table rather than a branch and a shift.
std::uint64_t LowBytes(std::uint64_t x, unsigned n) {
  return x & kLowBytes[n];
}

// The integer of the eight digit values in x (the first, most significant,
// in its lowest byte).
std::uint32_t EightDigits(std::uint64_t x) {
  x = (x * 10) + (x >> 8);  // pairs of digits in every other byte
  x = (((x & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
       (((x >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
      32;
  return static_cast<std::uint32_t>(x);
}

// The field [p, fieldEnd), when it is short: up to eight bytes after the
// sign, digits with at most one point (the bytes up to p + 9 may be read).
// False for anything else.
bool ReadShortField(const char* p, const char* fieldEnd, float& value) {
  bool negative = false;
  if (p != fieldEnd && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  if (fieldEnd - p > 8 || fieldEnd - p <= 0) return false;
  const auto length = static_cast<unsigned>(fieldEnd - p);
  std::uint64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  // Digits become their values 0..9; a byte is no digit when its value is
  // above 9 (bit 7 set after adding 0x76 to its low seven bits, or set in it).
  const std::uint64_t values = bytes ^ (0x30 * kEveryByte);
  const std::uint64_t other = LowBytes(
      (((values & (0x7F * kEveryByte)) + 0x76 * kEveryByte) | values) & (0x80 * kEveryByte),
      length);
  std::uint64_t digits = LowBytes(values, length);
  unsigned count = length;
  unsigned fraction = 0;
  if (other != 0) {
    // One point, and nothing else that is no digit.
    const unsigned point = static_cast<unsigned>(__builtin_ctzll(other)) / 8;
    if ((other & (other - 1)) != 0 || p[point] != '.') return false;
    count = length - 1;
    fraction = length - point - 1;
    // The fraction's digits moved down one byte, over the point.
    digits = LowBytes(values, point) |
             (LowBytes(values >> 8, count) & ~LowBytes(~std::uint64_t{0}, point));
  }
  if (count == 0) return false;
  // Leading zero digits make the count up to eight.
  const std::uint32_t integer = EightDigits(digits << (8 * (8 - count)));
  if (integer >= number_form::kExactFloatLimit) return false;
  const float magnitude = number_form::ShortValue(integer, fraction);
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

AniValues ReadAniNumbers(const char* const* commas, const char* lineEnd, const char* end) {
  AniValues result;
  for (int k = 0; k < 9; ++k) {
    const char* const first = commas[k] + 1;
    const char* const last = k < 8 ? commas[k + 1] : lineEnd;
    // One byte of sign and eight more are read at once.
    if (end - first >= 9 && ReadShortField(first, last, result.values[k])) continue;
    bool whole = true;
    result.values[k] =
        ParseNumberField(std::string_view(first, static_cast<std::size_t>(last - first)), whole);
    result.allNumbers = result.allNumbers && whole;
  }
  return result;
}

}  // namespace tensavg
