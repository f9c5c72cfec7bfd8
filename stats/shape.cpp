/*
 * Sorts the three principal values into descending order, then derives each parameter on its own,
 * so one undefined value leaves the others in place. Ratio and Finite turn zero divisors and
 * overflow into empty results.
 */
#include "stats/shape.h"

#include <algorithm>
#include <cmath>

namespace tensavg {
namespace {

std::optional<double> Finite(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<double> Ratio(double num, double den) {
  if (den == 0) return std::nullopt;
  return Finite(num / den);
}

}  // namespace

ShapeParams ShapeParameters(double a, double b, double c) {
  ShapeParams p;
  // Must come before the sort: a NaN would break the strict ordering std::sort requires.
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return p;
  double k[3] = {a, b, c};
  std::sort(k, k + 3, [](double x, double y) { return x > y; });
  const double k1 = k[0], k2 = k[1], k3 = k[2];

  p.k1_k2 = Ratio(k1, k2);
  p.k2_k3 = Ratio(k2, k3);
  p.k1_k3 = Ratio(k1, k3);
  // For 4, 2, 1: U = -1/3, Q = 1, E = 1.
  p.u = Ratio(2 * k2 - k1 - k3, k1 - k3);
  p.q = Ratio(k1 - k2, (k1 + k2) / 2 - k3);
  p.e = Ratio(k2 * k2, k1 * k3);
  // k3 is the smallest, so this one test covers all three logarithms.
  if (k3 > 0) {
    const double e1 = std::log(k1), e2 = std::log(k2), e3 = std::log(k3);
    const double em = (e1 + e2 + e3) / 3;
    const double d1 = e1 - em, d2 = e2 - em, d3 = e3 - em;
    p.pj = Finite(std::exp(std::sqrt(2 * (d1 * d1 + d2 * d2 + d3 * d3))));
    if (k1 != k3) p.t = Ratio(2 * e2 - e1 - e3, e1 - e3);
  }
  return p;
}

}  // namespace tensavg
