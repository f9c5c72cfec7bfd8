// Shared by the rounding tests, which hold the program's arithmetic against a
// plain transcription of its formulas: the one rounding point they write out,
// and bit-for-bit comparison of vectors.
#pragma once

#include <gtest/gtest.h>

#include "tensor/types.h"

namespace tensavg::testing {

// A value stored as a float. The volatile keeps the optimiser from carrying
// the wider value on into the next formula, which would skip the rounding.
inline float Stored(double v) {
  volatile float f = static_cast<float>(v);
  return f;
}

inline void ExpectSame(Vec3 a, Vec3 b) {
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.z, b.z);
}

}  // namespace tensavg::testing
