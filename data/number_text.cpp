// The number conversion of the data file and its inverse, NumberText.
//
// ParseNumber reads the longest prefix of the form
//   [+|-] digits [. digits] [(E|e|D|d) [+|-] digits]
// (at least one digit in the mantissa, on either side of the point; an
// exponent letter not followed by digits is not part of the number) and rounds
// it once, directly to the nearest float. Values beyond the float range give
// +-infinity; those below its smallest denormal give a signed zero.
//
// NumberText writes a float so that ParseNumber reads it back as the same
// float, and so that NumberText of that value gives the same text again.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "data/number_text.h"

namespace tensavg {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Beyond these decimal exponents (of 0.ddd form) a float is certainly
// infinite or zero: the largest float is about 3.4E+38, the smallest
// denormal about 1.4E-45.
constexpr std::int64_t kOverflowExponent = 40;
constexpr std::int64_t kUnderflowExponent = -50;
// Exponents are collected up to this size; anything larger already lies far
// outside the range above, whatever the mantissa.
constexpr std::int64_t kExponentCap = 1'000'000'000'000LL;

// The short form: up to eight significant digits forming an integer below
// 2^24 (every such integer is a float), divided by a power of ten up to 10^10
// (5^10 < 2^24, so those powers are floats too).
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
// digits after any leading zeros, forming an integer below 2^24, and up to ten
// of them after the point. The digits and the power of ten are then exact
// floats, and one correctly rounded division of them is the correctly rounded
// value itself. False for any other text, which takes the general path.
bool ParseShortNumber(std::string_view text, float& value) {
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  std::uint32_t digits = 0;
  std::size_t significant = 0;  // digits from the first non-zero one
  std::size_t seen = 0;
  const auto take = [&](char c) {
    digits = digits * 10 + static_cast<std::uint32_t>(c - '0');
    if (digits != 0) ++significant;
    ++seen;
  };
  for (; p != end && IsDigit(*p) && significant < kFastDigits; ++p) take(*p);
  std::size_t fraction = 0;
  if (p != end && *p == '.') {
    ++p;
    const char* fractionBegin = p;
    for (; p != end && IsDigit(*p) && significant < kFastDigits; ++p) take(*p);
    fraction = static_cast<std::size_t>(p - fractionBegin);
  }
  if (seen == 0 || digits >= kExactFloatLimit || fraction > static_cast<std::size_t>(kFastPower))
    return false;
  if (p != end && (IsDigit(*p) || *p == '.' || *p == 'E' || *p == 'e' || *p == 'D' || *p == 'd')) {
    return false;
  }
  const float magnitude =
      static_cast<float>(digits) / kExactPowers[static_cast<std::size_t>(fraction)];
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

float ParseNumber(std::string_view text) {
  if (float value = 0; ParseShortNumber(text, value)) return value;
  std::size_t i = 0;
  const std::size_t n = text.size();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t intBegin = i;
  while (i < n && IsDigit(text[i])) ++i;
  const std::string_view intDigits = text.substr(intBegin, i - intBegin);
  std::string_view fracDigits;
  if (i < n && text[i] == '.') {
    const std::size_t fracBegin = ++i;
    while (i < n && IsDigit(text[i])) ++i;
    fracDigits = text.substr(fracBegin, i - fracBegin);
  }
  if (intDigits.empty() && fracDigits.empty()) return 0.0f;

  std::int64_t exponent = 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::size_t j = i + 1;
    bool negativeExponent = false;
    if (j < n && (text[j] == '+' || text[j] == '-')) {
      negativeExponent = text[j] == '-';
      ++j;
    }
    std::int64_t value = 0;
    const std::size_t digitsBegin = j;
    while (j < n && IsDigit(text[j])) {
      if (value < kExponentCap) value = value * 10 + (text[j] - '0');
      ++j;
    }
    if (j > digitsBegin) exponent = negativeExponent ? -value : value;
  }

  // value = 0.S x 10^pointExponent, S the significant digits without leading
  // or trailing zeros.
  const auto digitAt = [&](std::size_t k) {
    return k < intDigits.size() ? intDigits[k] : fracDigits[k - intDigits.size()];
  };
  const std::size_t total = intDigits.size() + fracDigits.size();
  std::size_t first = 0;
  while (first < total && digitAt(first) == '0') ++first;
  const float zero = negative ? -0.0f : 0.0f;
  if (first == total) return zero;
  std::size_t last = total;
  while (digitAt(last - 1) == '0') --last;

  const std::int64_t pointExponent =
      static_cast<std::int64_t>(intDigits.size()) - static_cast<std::int64_t>(first) + exponent;
  const float infinity =
      negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  if (pointExponent > kOverflowExponent) return infinity;
  if (pointExponent < kUnderflowExponent) return zero;

  std::string normal = "0.";
  normal.reserve(last - first + 8);
  for (std::size_t k = first; k < last; ++k) normal.push_back(digitAt(k));
  normal += 'e';
  normal += std::to_string(pointExponent);
  float value = 0.0f;
  const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (result.ec == std::errc::result_out_of_range) return pointExponent > 0 ? infinity : zero;
  return negative ? -value : value;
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
