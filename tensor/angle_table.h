// The cosine and sine of the angles a data file mostly holds, worked out once:
// declinations and inclinations are written with one decimal, so most of them
// are one of the 4501 floats nearest to -90.0, -89.9, ..., 360.0 degrees.
#pragma once

#include <cstdint>
#include <vector>

#include "tensor/directions.h"

namespace tensavg {

class DecimalAngleTable {
 public:
  DecimalAngleTable();
  // AngleTrig(degrees) from the table when degrees is one of its angles, bit
  // for bit (so -0 is not 0); otherwise worked out.
  AngleTrig Of(float degrees) const;

 private:
  struct Entry {
    std::uint32_t bits;  // of the float angle
    AngleTrig trig;
  };
  std::vector<Entry> entries_;
};

}  // namespace tensavg
