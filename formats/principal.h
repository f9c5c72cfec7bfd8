// Principal values and axes of a specimen's tensor, in double.
//
// The eigenvalues of M = [[xx, xy, xz], [xy, yy, yz], [xz, yz, zz]], each
// times a scale, sorted K1 >= K2 >= K3, with their eigenvectors in the lower
// hemisphere: D = atan2(y, x) mod 360, I = asin(z / |v|), in degrees. The
// solver is Eigen3's symmetric one (Householder tridiagonalisation and QL),
// accurate to a few ulps of the largest eigenvalue, which the closed form of
// tensor/ is not near degenerate values.
#pragma once

#include <array>

#include "tensor/sym_tensor.h"

namespace tensavg {

struct PrincipalAxis {
  double K = 0, D = 0, I = 0;
};

std::array<PrincipalAxis, 3> PrincipalAxesOf(const SymTensor& s, double scale);

}  // namespace tensavg
