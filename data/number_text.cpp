// The number conversion of the data file and its inverse, NumberText.
//
// ParseNumber reads the longest prefix of the form
//   [+|-] digits [. digits] [(E|e|D|d) [+|-] digits]
// (at least one digit in the mantissa, on either side of the point; an
// exponent letter not followed by digits is not part of the number) and rounds
// it once, directly to the nearest float. Values beyond the float range give
// +-infinity; those below its smallest denormal give a signed zero. Short
// plain decimals, most of a data file, take one exact division (twice as fast
// as fast_float on them, with the same results); the rest goes to fast_float.
//
// NumberText writes a float so that ParseNumber reads it back as the same
// float, and so that NumberText of that value gives the same text again.

#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "data/number_text.h"

namespace tensavg {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The short form: up to eight digits forming an integer below 2^24 (every
// such integer is a float), divided by a power of ten up to 10^10 (5^10 <
// 2^24, so those powers are floats too).
constexpr std::size_t kFastDigits = 8;
constexpr std::uint32_t kExactFloatLimit = 1u << 24;
constexpr std::int64_t kFastPower = 10;
constexpr float kExactPowers[kFastPower + 1] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                                1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// Magnitudes written in exponent form: a decimal exponent of 7 or more, or
// below -4 (so .0001 is still written in full, .00001 as 1E-05).
constexpr int kLargestFixedExponent = 6;
constexpr int kSmallestFixedExponent = -4;

// Seven significant digits as a rule; more only when seven do not read back
// as the same float (nine always do).
constexpr int kUsualDigits = 7;
constexpr int kMostDigits = 9;

// Texts for the infinities: ParseNumber reads 1E+39 as infinity, so the round
// trip holds for them too (a group text such as 1E999 gives one).
constexpr std::string_view kInfinityText = "1E+39";

// Writes |x|'s `digits` significant digits in the fixed or exponent form.
std::string FormatDigits(float x, int digits) {
  char buffer[64];
  // The conversion of the exact binary value (float widens to double without
  // loss) is correctly rounded.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(static_cast<double>(x)),
                    std::chars_format::scientific, digits - 1);
  const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  // scientific is "d.ddddde+XX" (or "de+XX" for one digit).
  const std::size_t ePos = scientific.find('e');
  std::string significant;
  for (char c : scientific.substr(0, ePos)) {
    if (IsDigit(c)) significant.push_back(c);
  }
  while (significant.size() > 1 && significant.back() == '0') significant.pop_back();
  int exponent = 0;
  std::from_chars(scientific.data() + ePos + 1 + (scientific[ePos + 1] == '+' ? 1 : 0),
                  scientific.data() + scientific.size(), exponent);

  std::string text = std::signbit(x) ? "-" : "";
  if (exponent > kLargestFixedExponent || exponent < kSmallestFixedExponent) {
    text += significant[0];
    if (significant.size() > 1) {
      text += '.';
      text.append(significant, 1);
    }
    text += exponent < 0 ? "E-" : "E+";
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) text += '0';
    text += std::to_string(magnitude);
  } else if (exponent >= 0) {
    const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
    if (significant.size() <= intDigits) {
      text += significant;
      text.append(intDigits - significant.size(), '0');
    } else {
      text.append(significant, 0, intDigits);
      text += '.';
      text.append(significant, intDigits);
    }
  } else {
    text += '.';
    text.append(static_cast<std::size_t>(-exponent - 1), '0');
    text += significant;
  }
  return text;
}

// The common short form without an exponent, such as "-12.75": up to eight
// digits in all (leading zeros too), so their integer is below 10^8 < 2^27,
// and below 2^24 is required, with up to ten of them after the point. The
// digits and the power of ten are then exact floats, and one correctly rounded
// division of them is the correctly rounded value itself. False for any other
// text, which takes the general path to the same value.
bool ParseShortNumber(std::string_view text, float& value, std::size_t& length) {
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // One digit more than allowed is taken, to see that there are too many;
  // nine digits cannot overflow 32 bits.
  std::size_t seen = 0;
  std::uint32_t digits = 0;
  const auto takeDigits = [&] {
    const std::size_t room = kFastDigits + 1 - seen;
    const char* const cap = static_cast<std::size_t>(end - p) > room ? p + room : end;
    const char* const first = p;
    for (unsigned d = 0; p != cap && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9;
         ++p) {
      digits = digits * 10 + d;
    }
    const auto taken = static_cast<std::size_t>(p - first);
    seen += taken;
    return taken;
  };
  takeDigits();
  std::size_t fraction = 0;
  if (p != end && *p == '.') {
    ++p;
    fraction = takeDigits();
  }
  if (seen == 0 || seen > kFastDigits || digits >= kExactFloatLimit ||
      fraction > static_cast<std::size_t>(kFastPower)) {
    return false;
  }
  if (p != end && (IsDigit(*p) || *p == '.' || *p == 'E' || *p == 'e' || *p == 'D' || *p == 'd')) {
    return false;
  }
  const float magnitude =
      static_cast<float>(digits) / kExactPowers[static_cast<std::size_t>(fraction)];
  value = negative ? -magnitude : magnitude;
  length = static_cast<std::size_t>(p - text.data());
  return true;
}

bool IsExponentLetter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

const char* SkipDigits(const char* p, const char* end) {
  while (p != end && IsDigit(*p)) ++p;
  return p;
}

// Numbers up to this length (sign aside) are handed to fast_float as they
// are. fast_float stops adding exponent digits once the exponent passes 2^28,
// which only a mantissa of some 2^28 digits could bring back into range; any
// number longer than a megabyte is first written as 0.S E x, S its significant
// digits, well before that.
constexpr std::size_t kLongestDirectNumber = std::size_t{1} << 20;
// Room on the stack for a number with a D exponent.
constexpr std::size_t kShortNumber = 64;
// Exponents are collected up to this size; anything larger already lies far
// outside the float range, whatever the mantissa.
constexpr std::int64_t kExponentCap = 1'000'000'000'000LL;
// Beyond these decimal exponents (of 0.S form) a float is certainly infinite
// or zero: the largest float is about 3.4E+38, the smallest denormal about
// 1.4E-45.
constexpr std::int64_t kOverflowExponent = 40;
constexpr std::int64_t kUnderflowExponent = -50;

// The magnitude of the digits and point in [begin, mantissaEnd) times ten to
// the signed exponent in [exponentBegin, end), for numbers too long for
// fast_float as they stand.
float ParseNormalised(const char* begin, const char* mantissaEnd, const char* exponentBegin,
                      const char* end) {
  std::int64_t exponent = 0;
  if (exponentBegin != end) {
    const bool negativeExponent = *exponentBegin == '-';
    const char* q = exponentBegin + (*exponentBegin == '+' || *exponentBegin == '-' ? 1 : 0);
    for (; q != end; ++q) {
      if (exponent < kExponentCap) exponent = exponent * 10 + (*q - '0');
    }
    if (negativeExponent) exponent = -exponent;
  }
  std::string significant;
  std::int64_t pointExponent = exponent;
  bool beforePoint = true;
  for (const char* q = begin; q != mantissaEnd; ++q) {
    if (*q == '.') {
      beforePoint = false;
    } else if (significant.empty() && *q == '0') {
      if (!beforePoint) --pointExponent;
    } else {
      significant.push_back(*q);
      if (beforePoint) ++pointExponent;
    }
  }
  while (!significant.empty() && significant.back() == '0') significant.pop_back();
  if (significant.empty()) return 0.0f;
  if (pointExponent > kOverflowExponent) return std::numeric_limits<float>::infinity();
  if (pointExponent < kUnderflowExponent) return 0.0f;
  const std::string normal = "0." + significant + "e" + std::to_string(pointExponent);
  float value = 0.0f;
  fast_float::from_chars(normal.data(), normal.data() + normal.size(), value);
  return value;
}

}  // namespace

float ParseNumber(std::string_view text) {
  std::size_t length = 0;
  return ParseNumber(text, length);
}

float ParseNumber(std::string_view text, std::size_t& length) {
  length = 0;
  if (float value = 0; ParseShortNumber(text, value, length)) return value;
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  const char* const begin = p;
  const char* const digitsEnd = SkipDigits(p, end);
  bool anyDigit = digitsEnd != begin;
  p = digitsEnd;
  if (p != end && *p == '.') {
    const char* const fraction = p + 1;
    p = SkipDigits(fraction, end);
    anyDigit = anyDigit || p != fraction;
  }
  if (!anyDigit) return 0.0f;

  // An exponent counts only with at least one digit; a D is an E.
  const char* letter = nullptr;
  if (p != end && IsExponentLetter(*p)) {
    const char* q = p + 1;
    if (q != end && (*q == '+' || *q == '-')) ++q;
    const char* const exponentEnd = SkipDigits(q, end);
    if (exponentEnd != q) {
      letter = p;
      p = exponentEnd;
    }
  }
  length = static_cast<std::size_t>(p - text.data());

  float value = 0.0f;
  if (static_cast<std::size_t>(p - begin) > kLongestDirectNumber) {
    value = ParseNormalised(begin, letter ? letter : p, letter ? letter + 1 : p, p);
  } else if (letter && (*letter == 'D' || *letter == 'd')) {
    // fast_float knows only E: the number again with an E in a buffer of its own.
    const std::size_t length = static_cast<std::size_t>(p - begin);
    char buffer[kShortNumber];
    std::string copy;
    char* first = buffer;
    if (length <= sizeof buffer) {
      std::memcpy(buffer, begin, length);
    } else {
      copy.assign(begin, p);
      first = copy.data();
    }
    first[letter - begin] = 'e';
    fast_float::from_chars(first, first + length, value);
  } else {
    fast_float::from_chars(begin, p, value);
  }
  return negative ? -value : value;
}

std::size_t NumberLength(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  for (; i < n && IsDigit(text[i]); ++i) ++digits;
  if (i < n && text[i] == '.') {
    std::size_t j = i + 1;
    for (; j < n && IsDigit(text[j]); ++j) ++digits;
    // A point with no digit on either side is not part of a number.
    if (digits > 0) i = j;
  }
  if (digits == 0) return 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t exponentBegin = j;
    while (j < n && IsDigit(text[j])) ++j;
    if (j > exponentBegin) i = j;
  }
  return i;
}

std::string NumberText(float x) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) {
    std::string text = x < 0 ? "-" : "";
    text += kInfinityText;
    return text;
  }
  if (std::fabs(x) < 1e7f && x == std::trunc(x)) {
    return std::to_string(static_cast<long>(x));  // -0 gives "0"
  }
  for (int digits = kUsualDigits; digits < kMostDigits; ++digits) {
    std::string text = FormatDigits(x, digits);
    if (ParseNumber(text) == x) return text;
  }
  return FormatDigits(x, kMostDigits);
}

}  // namespace tensavg
