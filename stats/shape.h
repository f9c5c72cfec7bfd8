// Shape parameters of one tensor from its principal values k1 >= k2 >= k3
// (sorted here), every one scale-free. With eta_i = ln k_i and eta_m their mean:
//
//   k1/k2, k2/k3, k1/k3                          ratios (lineation, foliation, degree)
//   Pj = exp(sqrt(2 sum_i (eta_i - eta_m)^2))    Jelinek's corrected degree
//   T  = (2 eta2 - eta1 - eta3) / (eta1 - eta3)  Jelinek's shape, -1 prolate .. +1 oblate
//   U  = (2 k2 - k1 - k3) / (k1 - k3)            the same sense as T, linear in k
//   Q  = (k1 - k2) / ((k1 + k2) / 2 - k3)        0 oblate .. 2 prolate
//   E  = k2^2 / (k1 k3)                          < 1 prolate, > 1 oblate
//
// A value is empty where it is undefined: a zero divisor (k2 = 0, k3 = 0,
// k1 = k3), a logarithm of k <= 0 (Pj and T need k3 > 0), or a result that is
// not finite. A value given that is not finite leaves every one empty.
#pragma once

#include <optional>

namespace tensavg {

struct ShapeParams {
  std::optional<double> k1_k2, k2_k3, k1_k3, pj, t, u, q, e;
};

// The three principal values in any order.
ShapeParams ShapeParameters(double a, double b, double c);

}  // namespace tensavg
