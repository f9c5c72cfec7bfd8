// The cosine and sine of the angles a data file mostly holds, worked out once:
// declinations and inclinations are written with one decimal, so most of them
// are one of the 4501 floats nearest to -90.0, -89.9, ..., 360.0 degrees.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "tensor/directions.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tensavg {

class DecimalAngleTable {
 public:
  DecimalAngleTable();
  // The table's angles in tenths of a degree.
  static constexpr int kLowestTenth = -900;
  static constexpr int kHighestTenth = 3600;
  static constexpr std::uint32_t kCount = kHighestTenth - kLowestTenth + 1;

  // The entry of the angle of k tenths of a degree is Entries()[k - kLowestTenth]:
  // its trig is the angle's where its bits are the angle's. Open for a lookup
  // of many angles at once.
  struct Entry {
    std::uint32_t bits;  // of the float angle
    AngleTrig trig;
  };
  const Entry* Entries() const { return entries_.data(); }

  // AngleTrig(degrees) from the table when degrees is one of its angles, bit
  // for bit (so -0 is not 0); otherwise worked out. Inline: six a sample.
  AngleTrig Of(float degrees) const {
    // Any rounding of the position will do: the entry found must hold the
    // very same float. An index outside the table (far angles, inf, NaN)
    // wraps to a large unsigned value and fails the one range test.
    const auto index = static_cast<std::uint32_t>(NearestTenth(degrees) - kLowestTenth);
    if (index < kCount) {
      const Entry& e = entries_[index];
      if (e.bits == std::bit_cast<std::uint32_t>(degrees)) return e.trig;
    }
    return AngleTrig(degrees);
  }

 private:
  // The number of tenths nearest to degrees, from the product in float: for
  // every angle of the table it lies within 0.001 of its whole number. Where
  // the product does not fit an int (or is NaN) the result is below the
  // table's range.
  static int NearestTenth(float degrees) {
    const float tenths = degrees * 10.0f;
#if defined(__SSE2__)
    // One instruction; out of range it gives INT_MIN.
    return _mm_cvtss_si32(_mm_set_ss(tenths));
#else
    if (!(tenths > kLowestTenth - 1 && tenths < kHighestTenth + 1)) return kLowestTenth - 1;
    return static_cast<int>(tenths + (tenths < 0 ? -0.5f : 0.5f));
#endif
  }
  std::vector<Entry> entries_;
};

}  // namespace tensavg
