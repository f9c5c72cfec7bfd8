// The numbers of the data file as text: reading them and writing them back.
#pragma once

#include <cstddef>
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
// x written without a leading blank; ParseNumber reads it back exactly.
// Integral |x| < 10,000,000: its digits. Otherwise 7 significant digits, or 8
// or 9 when 7 do not read back as x; no zero before the point (.5, -.25);
// exponent form (1.5E+07, 1E-05) for decimal exponents of 7 or more or below
// -4. The infinities are written 1E+39 and -1E+39 (which read back as them),
// NaN as NAN.
std::string NumberText(float x);

}  // namespace tensavg
