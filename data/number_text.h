// The numbers of the data file as text: reading them and writing them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tensavg {

// The number conversion of the reader: sign, digits, point, exponent (E or D,
// either case); text that does not begin with a number gives 0 (leading blanks
// are not skipped). Rounded once, directly to float: beyond the float range
// the result is +-infinity, below its smallest denormal a signed zero.
float ParseNumber(std::string_view text);
// ParseNumber, setting `length` to NumberLength(text) in the same reading.
float ParseNumber(std::string_view text, std::size_t& length);
// The length of the prefix of `text` that ParseNumber reads as the number; 0
// when the text does not begin with one. A field is a whole number when this
// is its whole length.
std::size_t NumberLength(std::string_view text);

// Whether the whole of `field` is a number: not empty, and NumberLength of it
// is its length. Only the form is checked; nothing is converted.
bool IsWholeNumber(std::string_view field);

// ParseNumber of the whole text of a field, with IsWholeNumber of it in
// `whole`: the reading of one number field of a record whose ends are known.
float ParseNumberField(std::string_view field, bool& whole);

// Both defined here, as the readers of whole lines take nine fields a record.

namespace number_form {

inline bool IsDigit(char c) {
  return static_cast<unsigned char>(c) - unsigned{'0'} <= 9;
}
inline const char* SkipDigits(const char* p, const char* end) {
  while (p != end && IsDigit(*p)) ++p;
  return p;
}
// The doubles nearest to 10^-k. For every integer below 2^24 and k up to 8,
// the integer times that double, rounded to float, is the integer divided by
// 10^k rounded to float: checked once for all 151 million cases by a run
// over every one of them (the product's error, below 2^-52 of it, is smaller
// than any such quotient's distance from a midpoint between two floats). A
// multiplication is several times quicker than a division.
inline constexpr double kReciprocalPowers[9] = {1e0,  1e-1, 1e-2, 1e-3, 1e-4,
                                                1e-5, 1e-6, 1e-7, 1e-8};
// The short form's value: digits / 10^fraction correctly rounded to float.
inline float ShortValue(std::uint32_t digits, std::size_t fraction) {
  return static_cast<float>(static_cast<double>(digits) * kReciprocalPowers[fraction]);
}
// Up to eight digits: an integer below 10^8, exact in 32 bits.
inline constexpr int kShortDigits = 8;
inline constexpr std::uint32_t kExactFloatLimit = 1u << 24;

}  // namespace number_form

inline bool IsWholeNumber(std::string_view field) {
  using number_form::IsDigit;
  using number_form::SkipDigits;
  const char* p = field.data();
  const char* const end = p + field.size();
  if (p != end && (*p == '+' || *p == '-')) ++p;
  const char* const mantissa = p;
  p = SkipDigits(p, end);
  std::size_t digits = static_cast<std::size_t>(p - mantissa);
  if (p != end && *p == '.') {
    const char* const fraction = ++p;
    p = SkipDigits(p, end);
    digits += static_cast<std::size_t>(p - fraction);
  }
  if (digits == 0) return false;
  if (p == end) return true;
  if (*p != 'E' && *p != 'e' && *p != 'D' && *p != 'd') return false;
  ++p;
  if (p != end && (*p == '+' || *p == '-')) ++p;
  if (p == end || !IsDigit(*p)) return false;
  return SkipDigits(p, end) == end;
}

inline float ParseNumberField(std::string_view field, bool& whole) {
  const char* p = field.data();
  const char* const end = p + field.size();
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // The short plain form, as ParseNumber takes it too: up to eight digits
  // with at most one point, their integer below 2^24, whose quotient by the
  // power of ten ShortValue rounds correctly.
  if (end - p <= number_form::kShortDigits + 1) {
    std::uint32_t digits = 0;
    int count = 0;
    const char* point = nullptr;
    for (const char* q = p; q != end; ++q) {
      const unsigned d = static_cast<unsigned char>(*q) - unsigned{'0'};
      if (d <= 9) {
        digits = digits * 10 + d;
        ++count;
      } else if (*q == '.' && point == nullptr) {
        point = q;
      } else {
        count = 0;
        break;
      }
    }
    if (count > 0 && count <= number_form::kShortDigits && digits < number_form::kExactFloatLimit) {
      const auto fraction = point ? static_cast<std::size_t>(end - point - 1) : 0;
      const float magnitude = number_form::ShortValue(digits, fraction);
      whole = true;
      return negative ? -magnitude : magnitude;
    }
  }
  std::size_t length = 0;
  const float value = ParseNumber(field, length);
  whole = !field.empty() && length == field.size();
  return value;
}
// x written without a leading blank; ParseNumber reads it back exactly.
// Integral |x| < 10,000,000: its digits. Otherwise 7 significant digits, or 8
// or 9 when 7 do not read back as x; no zero before the point (.5, -.25);
// exponent form (1.5E+07, 1E-05) for decimal exponents of 7 or more or below
// -4. The infinities are written 1E+39 and -1E+39 (which read back as them),
// NaN as NAN.
std::string NumberText(float x);

}  // namespace tensavg
