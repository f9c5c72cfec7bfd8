// Principal values and axes of a symmetric tensor in double.
//
// Eigen's self-adjoint solver (Householder tridiagonalisation and implicit
// symmetric QL; about 1e-15 relative in the values, and axes good to about
// 1e-15 / gap radians where gap is the relative distance to the nearest other
// value). Axes are unit vectors in the frame x north, y east, z down, turned
// into the lower hemisphere (z >= 0; a horizontal axis is left as solved).
#pragma once

#include "tensor/sym_tensor.h"

namespace tensavg {

struct Vec3d {
  double x = 0, y = 0, z = 0;
};

// Declination in degrees in [0, 360), inclination in degrees, positive down.
struct AxisDirection {
  double D = 0, I = 0;
};

struct SymEigen {
  double value[3] = {0, 0, 0};  // largest first
  Vec3d axis[3];                // unit, z >= 0, axis[k] belongs to value[k]
};

// Requires a finite tensor.
SymEigen Decompose(const SymTensor& t);

// The line of v as a lower-hemisphere direction (v need not be unit; the zero
// vector gives 0 / 0).
AxisDirection LowerDirection(const Vec3d& v);

}  // namespace tensavg
