// Principal values and axes of a symmetric 3 x 3 tensor in closed form.
#pragma once

#include "tensor/types.h"

namespace tensavg {

struct PrincipalVectors {
  // Along the maximum, intermediate and minimum axes; each of length
  // |lambda_k|, lambda1 >= lambda2 >= lambda3.
  Vec3 V1, V2, V3;
};

PrincipalVectors PrincipalAxes(const Tensor6& t);

}  // namespace tensavg
