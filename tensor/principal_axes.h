// Principal values and axes of a symmetric 3 x 3 tensor in closed form.
//
// The principal values are the roots of the characteristic cubic
// lambda^3 + a2 lambda^2 + a1 lambda + a0 = 0, found by the trigonometric
// solution of the reduced cubic; each axis is the cross product of the second
// and third rows of T - lambda I. There is no iteration.
//
// Ill-conditioned axes: when those two rows are nearly parallel (the sine of
// their angle below 1e-2, an axis close to the east-down plane) but their
// product is not zero, the axis comes from the best-conditioned pair of rows
// instead, provided that pair is not ill-conditioned itself.
//
// Degenerate tensors: where those two rows are exactly parallel or zero (a
// repeated principal value, or an axis with no north component) the cross
// product is the zero vector and the returned vector is (lambda, 0, 0), north
// and horizontal.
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
