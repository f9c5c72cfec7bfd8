// The number parser as it was before fast_float: a short exact path and a
// general one through std::from_chars. The reader's numbers must keep every
// bit of what it gave, on every form it took or refused.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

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

float PreviousParseNumber(std::string_view text) {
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

// Same float, bit for bit (so -0 differs from 0, and each NaN from the next).
bool SameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectSameAsBefore(const std::string& text) {
  const float now = ParseNumber(text);
  const float before = PreviousParseNumber(text);
  EXPECT_TRUE(SameBits(now, before)) << '"' << text << "\": " << now << " instead of " << before;
}

// The exact decimal text of a double (every double is a finite decimal).
std::string ExactDecimal(double x) {
  char buffer[1100];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

TEST(ParseNumber, HardCasesAsBefore) {
  const std::vector<std::string> table = {
      // Forms taken in part or refused.
      "",
      "+",
      "-",
      ".",
      "+.",
      "-.",
      "-.E5",
      ".e1",
      "E5",
      "e",
      "D3",
      "1E",
      "1E+",
      "1e-",
      "1D",
      "1d+",
      "1.5.5",
      "1..5",
      "12A",
      "12-B3",
      "A12",
      " 5",
      "5 ",
      "\t5",
      "+-5",
      "--5",
      "++5",
      "1,5",
      "inf",
      "-inf",
      "INF",
      "nan",
      "NaN",
      "infinity",
      "0x1p3",
      "0x10",
      "1_000",
      "1'000",
      "1e+-5",
      "1e5.5",
      "1E5E5",
      "1D5D5",
      "1e 5",
      "\xc2\xb9",
      "5.e3",
      ".5e3",
      "5.D3",
      ".5d-3",
      // Zeros and signs.
      "0",
      "-0",
      "+0",
      "-0.0",
      "-.0",
      "-0.",
      "0E999",
      "-0E-999",
      "-0D99999999999999999999",
      "000000000000000000000000000000000",
      "-.000000000000000000000000000000000000E+30",
      // Short forms at their limits.
      "16777215",
      "16777216",
      "16777217",
      "99999999",
      "100000001",
      "1677721.5",
      "12345678.",
      ".0000000001",
      ".00000000001",
      "0.1",
      "0.3",
      "-2.8",
      "+342.5",
      "1867.03",
      "000000012.75",
      "99999999.9",
      "0.999999999",
      "8388609.5",
      "8388608.5",
      "8388607.5",
      "33554433",
      "33554435",
      // Range limits.
      "3.4028235E38",
      "3.4028236E38",
      "3.40282356779733661637539395458142568448E38",
      "3.40282356779733661637539395458142568447E38",
      "340282356779733661637539395458142568448",
      "1E38",
      "1E39",
      "-1E39",
      "1E-38",
      "1.17549435E-38",
      "1.1754942E-38",
      "1E-45",
      "7E-46",
      "7.006492321624085354618E-46",
      "7.006492321624085354619E-46",
      "1.4E-45",
      "2.8E-45",
      "1E-46",
      "1E999",
      "-1E999",
      "1E-999",
      "-1E-999",
      "1E99999999999999999999999",
      "1E-99999999999999999999999",
      "1E2147483648",
      "1E-2147483649",
      "1E4294967296",
      "1E268435456",
      "1E-268435456",
      "1E268435455",
      "0.0000000000000000000000000000000000000001E40",
      "1000000000000000000000000000000E-30",
      "0.0001E4",
      "1E0000000000000000000000000001",
      // Halfway cases: ties to even, and a far digit that breaks the tie.
      "1.000000059604644775390625",
      "1.0000000596046448",
      "1.00000005960464477539062",
      "1.0000001788139343261718750",
      "16777217.0",
      "16777217.00000000000000000001",
      "0.1000000000000000055511151231257827021181583404541015625",
  };
  for (const std::string& text : table) ExpectSameAsBefore(text);

  // Very long mantissas, with a D exponent (copied beside the stack buffer)
  // and around the last digit that still decides.
  const std::string halfway = "1.000000059604644775390625";
  for (const std::string& text :
       {halfway + std::string(5000, '0') + "1", halfway + std::string(5000, '0'),
        std::string(60, '1') + "D-50", std::string(63, '2') + "d-60", std::string(64, '3') + "D-62",
        std::string(65, '4') + "D-63", "1" + std::string(3000, '0') + "E-3000",
        "." + std::string(3000, '0') + "1E3001", "-." + std::string(100, '0') + "25D100"}) {
    ExpectSameAsBefore(text);
  }

  // Past the length that fast_float is given directly: a mantissa whose
  // length brings a huge exponent back into range, and its neighbours.
  const std::size_t longest = std::size_t{1} << 20;
  const std::string zeros(longest, '0');
  const std::string far = std::to_string(longest + 1);
  for (const std::string& text :
       {"." + zeros + "15E" + far, "." + zeros + "15D+" + far, "-." + zeros + "15e" + far + "0",
        zeros + "7E-" + far, "1" + zeros + "E-" + far + "1", "." + zeros + "E" + far}) {
    ExpectSameAsBefore(text);
  }

  // Every float's neighbourhood in a sample: its shortest text, the exact
  // midpoints to the floats beside it, and those midpoints nudged by one in
  // their last place.
  std::mt19937 rng(16);
  std::uniform_int_distribution<std::uint32_t> bits(0, 0x7F7FFFFFu);
  for (int k = 0; k < 3000; ++k) {
    std::uint32_t pattern = bits(rng);
    if (k < 40) pattern = static_cast<std::uint32_t>(k);  // zero and the smallest denormals
    float x = 0;
    std::memcpy(&x, &pattern, sizeof x);
    char shortest[64];
    const auto r = std::to_chars(shortest, shortest + sizeof shortest, x);
    ExpectSameAsBefore(std::string(shortest, r.ptr));
    const float up = std::nextafter(x, std::numeric_limits<float>::infinity());
    const std::string mid = ExactDecimal((static_cast<double>(x) + up) / 2);
    ExpectSameAsBefore(mid);
    ExpectSameAsBefore("-" + mid);
    ExpectSameAsBefore(mid + "0000001");
    std::string below = mid;
    while (below.back() == '0') below.pop_back();
    if (below.back() != '.') {
      below.back() = static_cast<char>(below.back() - 1);
      ExpectSameAsBefore(below + "9999D0");
    }
  }
}

// Random texts: numbers of every shape with noise after them, and strings
// from the characters a number is made of.
TEST(ParseNumber, RandomTextsAsBefore) {
  std::mt19937 rng(1616);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + pick(10)));
    return s;
  };
  const std::string signs[] = {"", "", "+", "-"};
  const std::string letters[] = {"E", "e", "D", "d"};
  const std::string tails[] = {"", "", "", ",", " ", "A", ".", "E", "-", "5.", "e+"};
  for (int k = 0; k < 100000; ++k) {
    std::string text = signs[pick(4)] + digits(pick(12));
    if (pick(3) != 0) text += "." + digits(pick(14));
    if (pick(2) == 0) {
      text += letters[pick(4)] + signs[pick(4)];
      text += pick(8) == 0 ? digits(pick(25)) : std::to_string(pick(100));
    }
    text += tails[pick(11)];
    ExpectSameAsBefore(text);
  }
  const std::string alphabet = "0123456789000.+-EeDd ,xI";
  for (int k = 0; k < 100000; ++k) {
    std::string text;
    for (int n = pick(16); n > 0; --n)
      text.push_back(alphabet[pick(static_cast<int>(alphabet.size()))]);
    ExpectSameAsBefore(text);
  }
}

}  // namespace
}  // namespace tensavg
