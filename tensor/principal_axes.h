// Principal values and axes of a symmetric 3 x 3 tensor in closed form.
//
// The principal values are the roots of the characteristic cubic
// lambda^3 + a2 lambda^2 + a1 lambda + a0 = 0, found by the trigonometric
// solution of the reduced cubic; each axis is the cross product of the second
// and third rows of T - lambda I. There is no iteration: every input goes
// through the same fixed sequence of operations.
//
// Degenerate tensors: where those two rows are parallel or zero (a repeated
// principal value, or an axis with no north component) the cross product is the
// zero vector and the returned vector is (lambda, 0, 0), north and horizontal.
// The axes are computed independently and are not forced to be perpendicular.
#pragma once

#include "tensor/types.h"

namespace tensavg {

struct PrincipalVectors {
  // Along the maximum, intermediate and minimum axes; each of length
  // |lambda_k|, lambda1 >= lambda2 >= lambda3. A negative lambda_k turns its
  // vector round. No hemisphere is chosen here.
  Vec3 V1, V2, V3;
};

PrincipalVectors PrincipalAxes(const Tensor6& t);

}  // namespace tensavg
