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
  // AngleTrig(degrees) from the table when degrees is one of its angles, bit
  // for bit (so -0 is not 0); otherwise worked out. Inline: six a sample.
  AngleTrig Of(float degrees) const {
    const double tenths = static_cast<double>(degrees) * 10.0;
    // Any rounding of the position will do: the entry found must hold the
    // very same float. NaN fails the range test.
    if (tenths > kLowestTenth - 1 && tenths < kHighestTenth + 1) {
      const long k = Nearest(tenths);
      if (k >= kLowestTenth && k <= kHighestTenth) {
        const Entry& e = entries_[static_cast<std::size_t>(k - kLowestTenth)];
        if (e.bits == std::bit_cast<std::uint32_t>(degrees)) return e.trig;
      }
    }
    return AngleTrig(degrees);
  }

 private:
  // x rounded to an integer: one instruction where the processor has it,
  // with no branch on the sign.
  static long Nearest(double x) {
#if defined(__SSE2__) && defined(__x86_64__)
    return static_cast<long>(_mm_cvtsd_si64(_mm_set_sd(x)));
#else
    return static_cast<long>(x + (x < 0 ? -0.5 : 0.5));
#endif
  }
  // The table's angles in tenths of a degree.
  static constexpr int kLowestTenth = -900;
  static constexpr int kHighestTenth = 3600;

  struct Entry {
    std::uint32_t bits;  // of the float angle
    AngleTrig trig;
  };
  std::vector<Entry> entries_;
};

}  // namespace tensavg
