#include "tensor/angle_table.h"

#include <bit>

namespace tensavg {

namespace {

// The table's angles in tenths of a degree.
constexpr int kLowestTenth = -900;
constexpr int kHighestTenth = 3600;

}  // namespace

DecimalAngleTable::DecimalAngleTable() {
  entries_.reserve(static_cast<std::size_t>(kHighestTenth - kLowestTenth + 1));
  for (int k = kLowestTenth; k <= kHighestTenth; ++k) {
    // The division of two exact floats is the float nearest to k / 10, the
    // value the reader gives for the text of that angle.
    const float degrees = static_cast<float>(k) / 10.0f;
    entries_.push_back({std::bit_cast<std::uint32_t>(degrees), AngleTrig(degrees)});
  }
}

AngleTrig DecimalAngleTable::Of(float degrees) const {
  const double tenths = static_cast<double>(degrees) * 10.0;
  // Any rounding of the position will do: the entry found must hold the very
  // same float. NaN fails the range test.
  if (tenths > kLowestTenth - 1 && tenths < kHighestTenth + 1) {
    const long k = static_cast<long>(tenths + (tenths < 0 ? -0.5 : 0.5));
    if (k >= kLowestTenth && k <= kHighestTenth) {
      const Entry& e = entries_[static_cast<std::size_t>(k - kLowestTenth)];
      if (e.bits == std::bit_cast<std::uint32_t>(degrees)) return e.trig;
    }
  }
  return AngleTrig(degrees);
}

}  // namespace tensavg
