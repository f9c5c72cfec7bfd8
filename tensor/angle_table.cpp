#include "tensor/angle_table.h"

#include <bit>

namespace tensavg {

DecimalAngleTable::DecimalAngleTable() {
  entries_.reserve(static_cast<std::size_t>(kHighestTenth - kLowestTenth + 1));
  for (int k = kLowestTenth; k <= kHighestTenth; ++k) {
    // The division of two exact floats is the float nearest to k / 10, the
    // value the reader gives for the text of that angle.
    const float degrees = static_cast<float>(k) / 10.0f;
    entries_.push_back({std::bit_cast<std::uint32_t>(degrees), AngleTrig(degrees)});
  }
}

}  // namespace tensavg
