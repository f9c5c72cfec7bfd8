#include "formats/text_scan.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tensavg {

LineCursor::LineCursor(std::string_view bytes, bool fileStart) : rest_(bytes) {
  if (fileStart && rest_.starts_with("\xEF\xBB\xBF")) rest_.remove_prefix(3);
  cr_ = rest_.data();
}

void LineCursor::FindCr(const char* from, std::size_t size) {
  const std::size_t window = size < kCrWindow ? size : kCrWindow;
  const void* cr = std::memchr(from, '\r', window);
  crFound_ = cr != nullptr;
  cr_ = crFound_ ? static_cast<const char*>(cr) : from + window;
}

bool LineCursor::Next(std::string_view& line) {
  if (rest_.empty()) return false;
  // An empty line (half of some files' lines) holds no CR to look for.
  if (rest_.front() == '\n') {
    line = rest_.substr(0, 0);
    rest_.remove_prefix(1);
    ++number_;
    return true;
  }
  // The first LF, then the first CR before it, each found by memchr; the CR
  // looked for ahead and kept until the lines pass it.
  const char* data = rest_.data();
  const char* const bytesEnd = data + rest_.size();
  const void* lf = std::memchr(data, '\n', rest_.size());
  std::size_t end =
      lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : rest_.size();
  if (cr_ < data) FindCr(data, rest_.size());
  while (!crFound_ && cr_ < data + end) FindCr(cr_, static_cast<std::size_t>(bytesEnd - cr_));
  if (crFound_ && cr_ < data + end) end = static_cast<std::size_t>(cr_ - data);
  line = rest_.substr(0, end);
  std::size_t skip = end;
  if (skip < rest_.size()) {
    skip += rest_[skip] == '\r' && skip + 1 < rest_.size() && rest_[skip + 1] == '\n' ? 2 : 1;
  }
  rest_.remove_prefix(skip);
  ++number_;
  return true;
}

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// The 8 bytes at p, the first in the lowest byte.
std::uint64_t Load8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The high bit of each byte of `word` that is not a decimal digit.
std::uint64_t NonDigits(std::uint64_t word) {
  // With the high bits cleared no sum carries into the next byte.
  const std::uint64_t low = word & ~kHighBits;
  const std::uint64_t above9 = low + 0x46 * kEveryByte;     // high bit: byte >= '9' + 1
  const std::uint64_t below0 = ~(low + 0x50 * kEveryByte);  // high bit: byte < '0'
  return (above9 | below0 | word) & kHighBits;
}

// The value of 8 digit bytes, the first the most significant.
std::uint64_t EightDigits(std::uint64_t word) {
  word -= 0x30 * kEveryByte;
  word = word * 10 + (word >> 8);
  return (((word & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
          (((word >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
         32;
}

// Reads the run of digits at p into digits (as digits x 10^run + the run),
// adding its length to count; where at least 8 bytes are left, 8 at a time.
[[gnu::always_inline]] inline const char* ReadDigitRun(const char* p, const char* end,
                                                       std::uint64_t& digits, int& count) {
  static constexpr std::uint64_t kTens[] = {1,      10,      100,      1000,     10000,
                                            100000, 1000000, 10000000, 100000000};
  while (end - p >= 8) {
    const std::uint64_t word = Load8(p);
    const std::uint64_t stops = NonDigits(word);
    const int run = stops ? __builtin_ctzll(stops) / 8 : 8;
    if (run == 0) return p;
    // The run moved to the high bytes, leading zeros before it.
    const std::uint64_t padded =
        run == 8 ? word : (word << (8 * (8 - run))) | ((0x30 * kEveryByte) >> (8 * run));
    digits = digits * kTens[run] + EightDigits(padded);
    count += run;
    p += run;
    if (run < 8) return p;
  }
  for (; p != end && *p >= '0' && *p <= '9'; ++p, ++count) digits = digits * 10 + (*p - '0');
  return p;
}

// Plain decimals of at most 15 digits with a power of ten of at most 22 either
// way: the digits and the power are both exact doubles, so one multiplication
// or division rounds to the nearest double, as from_chars does. Returns where
// the number's text stops, or null where the text there is not one (from_chars
// then reads it).
[[gnu::always_inline]] inline const char* ScanShortDecimal(const char* p, const char* end,
                                                           double& value) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  // Digits past 19 wrap the sum, but by then there are more than 15.
  std::uint64_t digits = 0;
  int count = 0, fraction = 0;
  p = ReadDigitRun(p, end, digits, count);
  if (p != end && *p == '.') {
    const int before = count;
    p = ReadDigitRun(p + 1, end, digits, count);
    fraction = count - before;
  }
  if (count == 0 || count > 15) return nullptr;
  int power = -fraction;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool down = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    int exponent = 0, exponentDigits = 0;
    for (; p != end && *p >= '0' && *p <= '9' && exponentDigits < 3; ++p, ++exponentDigits) {
      exponent = exponent * 10 + (*p - '0');
    }
    if (exponentDigits == 0) return nullptr;
    power += down ? -exponent : exponent;
  }
  if (power < -22 || power > 22) return nullptr;
  const double mantissa = static_cast<double>(digits);
  value = power < 0 ? mantissa / kPowers[-power] : mantissa * kPowers[power];
  if (negative) value = -value;
  return p;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The high bit of each byte of `word` that is not zero.
std::uint64_t NonZeros(std::uint64_t word) {
  return (((word & ~kHighBits) + ~kHighBits) | word) & kHighBits;
}

// The first byte from p on that is not a blank (`blank` false) or that is
// one (`blank` true), or end: 16 bytes at a time where 16 are left and the
// machine compares 16 at once, else 8 (the fixed columns of some files are
// mostly blanks).
template <bool blank>
[[gnu::always_inline]] inline const char* FindBlankOrNot(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i spaces = _mm_set1_epi8(' '), tabs = _mm_set1_epi8('\t');
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, spaces), _mm_cmpeq_epi8(bytes, tabs))));
    const unsigned found = blank ? blanks : ~blanks & 0xFFFFu;
    if (found) return p + __builtin_ctz(found);
    p += 16;
  }
#endif
  while (end - p >= 8) {
    const std::uint64_t word = Load8(p);
    const std::uint64_t other =
        NonZeros(word ^ (' ' * kEveryByte)) & NonZeros(word ^ ('\t' * kEveryByte));
    const std::uint64_t found = blank ? ~other & kHighBits : other;
    if (found) return p + __builtin_ctzll(found) / 8;
    p += 8;
  }
  while (p != end && IsBlank(*p) != blank) ++p;
  return p;
}

[[gnu::always_inline]] inline const char* SkipBlanks(const char* p, const char* end) {
  return FindBlankOrNot<false>(p, end);
}

[[gnu::always_inline]] inline const char* FindBlank(const char* p, const char* end) {
  return FindBlankOrNot<true>(p, end);
}

}  // namespace

std::optional<double> ParseDouble(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const char* const end = text.data() + text.size();
  if (double quick = 0; ScanShortDecimal(text.data(), end, quick) == end) return quick;
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(text.data(), end, value);
  // Out of range (1e999) is not a number either: it cannot be represented.
  if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string_view WithoutLeadingBlanks(std::string_view text) {
  const char* const end = text.data() + text.size();
  const char* const first = SkipBlanks(text.data(), end);
  return {first, static_cast<std::size_t>(end - first)};
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool FieldCursor::Next(std::string_view& field) {
  const char* const end = rest_.data() + rest_.size();
  const char* const begin = SkipBlanks(rest_.data(), end);
  if (begin == end) {
    rest_ = {};
    return false;
  }
  const char* const stop = FindBlank(begin, end);
  field = std::string_view(begin, static_cast<std::size_t>(stop - begin));
  rest_ = std::string_view(stop, static_cast<std::size_t>(end - stop));
  return true;
}

int ReadNumericFields(std::string_view line, double* out, int capacity) {
  const char* p = line.data();
  const char* const end = p + line.size();
  int count = 0;
  while (count < capacity) {
    p = SkipBlanks(p, end);
    if (p == end) break;
    // A short decimal that ends at a blank is the whole field.
    const char* stop = ScanShortDecimal(p + (*p == '+'), end, out[count]);
    if (stop && (stop == end || IsBlank(*stop))) {
      ++count;
    } else {
      stop = FindBlank(p, end);
      const std::optional<double> value =
          ParseDouble(std::string_view(p, static_cast<std::size_t>(stop - p)));
      if (value) out[count++] = *value;
    }
    p = stop;
  }
  return count;
}

bool ReadSeparatedNumbers(std::string_view text, char separator, double* out, int count) {
  const char* p = text.data();
  const char* const end = p + text.size();
  for (int i = 0; i < count; ++i) {
    const bool last = i + 1 == count;
    // Mostly a short decimal running up to the separator, or to the end for
    // the last number: read as it is found.
    if (p != end) {
      const char* stop = ScanShortDecimal(p + (*p == '+'), end, out[i]);
      if (stop && (last ? stop == end : stop != end && *stop == separator)) {
        p = last ? stop : stop + 1;
        continue;
      }
    }
    // Otherwise the text up to the next separator, trimmed.
    const auto* next =
        static_cast<const char*>(std::memchr(p, separator, static_cast<std::size_t>(end - p)));
    if ((next == nullptr) != last) return false;
    if (last) next = end;
    const std::optional<double> value =
        ParseDouble(TrimBlanks(std::string_view(p, static_cast<std::size_t>(next - p))));
    if (!value) return false;
    out[i] = *value;
    p = last ? end : next + 1;
  }
  return true;
}

int ReadNumbers(std::string_view line, double* out, int capacity) {
  // Each field read as it is found: a short decimal that ends at a blank is
  // the whole field, anything else is read by ParseDouble.
  const char* p = line.data();
  const char* const end = p + line.size();
  int count = 0;
  while (true) {
    p = SkipBlanks(p, end);
    if (p == end) break;
    const char* stop = nullptr;
    if (count < capacity) {
      stop = ScanShortDecimal(p + (*p == '+'), end, out[count]);
      if (!stop || (stop != end && !IsBlank(*stop))) {
        stop = p;
        while (stop != end && !IsBlank(*stop)) ++stop;
        const std::optional<double> value =
            ParseDouble(std::string_view(p, static_cast<std::size_t>(stop - p)));
        if (!value) return -1;
        out[count] = *value;
      }
    } else {
      stop = p;
      while (stop != end && !IsBlank(*stop)) ++stop;
    }
    ++count;
    p = stop;
  }
  return count;
}

}  // namespace tensavg
