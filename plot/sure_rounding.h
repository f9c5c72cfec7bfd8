// Whether a value known only to within a bound still rounds to one float.
#pragma once

#include <bit>
#include <cstdint>

namespace tensavg {

// True when every double within `bound` of v (a few units in the last place
// of v at most, far below a float's) rounds to float exactly as v does; false
// when in doubt. Rounding to float changes its answer only at the midpoints
// between neighbouring floats; in v's binade they lie where the 29 mantissa
// bits that a float drops read exactly 2^28. Zero, subnormal floats, values
// beyond float's range and non-finite values are always in doubt.
inline bool RoundsToFloatSurely(double v, double bound) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  const int exponent = static_cast<int>(bits >> 52 & 0x7FF);
  // Float's normal binades, 2^-126 to 2^127.
  if (exponent < 1023 - 126 || exponent > 1023 + 127) return false;
  const auto dropped = static_cast<std::int64_t>(bits & ((std::uint64_t{1} << 29) - 1));
  const std::int64_t fromMidpoint = dropped - (std::int64_t{1} << 28);
  // One unit in the last place of v, 2^(exponent - 1075), a normal double.
  const double unit = std::bit_cast<double>(static_cast<std::uint64_t>(exponent - 52) << 52);
  const double distance =
      static_cast<double>(fromMidpoint < 0 ? -fromMidpoint : fromMidpoint) * unit;
  return distance > bound;
}

}  // namespace tensavg
