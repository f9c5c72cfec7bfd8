// Hext's (1963) statistics of a site from its n >= 2 unit-trace tensors s_i.
//
// Each tensor is read as the six "readings" of the six-position design,
//   D = (s1, s2, s3, s4 + (s1 + s2)/2, s5 + (s2 + s3)/2, s6 + (s1 + s3)/2)
// (s in the order xx, yy, zz, xy, yz, xz), and
//   nf = 6 (n - 1),  sigma = sqrt(sum_i sum_j (D_ij - Dbar_j)^2 / nf).
// With tau1 >= tau2 >= tau3 the mean tensor's eigenvalues divided by their sum,
//   F   = 0.4 sum_k (tau_k - 1/3)^2 / sigma^2     anisotropy against F(5, nf)
//   F12 = 0.5 ((tau1 - tau2) / sigma)^2            k1 against k2, against F(2, nf)
//   F23 = 0.5 ((tau2 - tau3) / sigma)^2            k2 against k3, against F(2, nf)
//   e_ij = atan(sqrt(2 F_0.95(2, nf)) sigma / (2 |tau_i - tau_j|))   in degrees,
// the 95 % half-angles: the ellipse of V1 has e12 towards V2 and e13 towards V3,
// that of V2 e23 towards V3 and e12 towards V1, that of V3 e13 towards V1 and
// e23 towards V2. The quantiles are exact (Boost.Math) for every nf.
#pragma once

#include <optional>
#include <span>

#include "stats/eigen_double.h"
#include "tensor/sym_tensor.h"

namespace tensavg {

struct HextStats {
  int n = 0;
  int nf = 0;
  double sigma = 0;
  double f = 0, fCrit = 0;           // fCrit = F_0.95(5, nf)
  double f12 = 0, f23 = 0;           // both against f12Crit
  double f12Crit = 0;                // F_0.95(2, nf)
  double e12 = 0, e13 = 0, e23 = 0;  // degrees; 90 where two tau are equal
  SymEigen mean;                     // of the mean tensor, values divided by their sum
};

// Empty when fewer than two tensors are given, when sigma is 0 (identical
// tensors) or when a value is not finite. The tensors should have unit trace.
std::optional<HextStats> HextStatistics(std::span<const SymTensor> unitTrace);

// F_p(d1, d2), the p quantile of Fisher's F with d1 and d2 degrees of freedom.
double FisherQuantile(double p, double d1, double d2);

}  // namespace tensavg
