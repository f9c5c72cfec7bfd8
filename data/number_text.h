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
// The powers of ten up to 10^8 are floats exactly (5^8 < 2^24).
inline constexpr float kExactPowers[9] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f,
                                          1e5f, 1e6f, 1e7f, 1e8f};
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
  // with at most one point, their integer below 2^24. The digits and the
  // power of ten are then exact floats, and their one correctly rounded
  // division is the correctly rounded value.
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
    if (count > 0 && count <= number_form::kShortDigits &&
        digits < number_form::kExactFloatLimit) {
      const auto fraction = point ? static_cast<std::size_t>(end - point - 1) : 0;
      const float magnitude = static_cast<float>(digits) / number_form::kExactPowers[fraction];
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
