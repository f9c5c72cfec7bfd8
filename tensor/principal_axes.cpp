// Closed-form eigen solver of a symmetric 3 x 3 tensor.
//
// Precision: the cubic's coefficients and everything up to the angle phi are
// double; the roots and the cross-product components are rounded to float as
// they are stored. The cube root is a real power with the float value of one
// third (0.3333333432674408), and pi and its multiples are the twelve-decimal
// values of constants.h; both are deliberate and change the last digits.
#include "tensor/principal_axes.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tensor/constants.h"
#include "tensor/directions.h"

namespace tensavg {
namespace {

// Below this sine of the angle between two rows of T - lambda I the float
// rounding of their cross product (and of lambda) can move the axis by a
// hundredth of a degree and more: on a generated 960-site collection up to
// 0.13 degree at a sine of 1e-4, against 1e-4 degree from the best pair.
constexpr double kIllConditioned = 1e-2;

// |a x b| / (|a| |b|), the sine of the angle between rows a and b, from their
// cross product c; 0 when a row is zero.
double Conditioning(const double c[3], const double a[3], const double b[3]) {
  const double na = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  const double nb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
  if (na == 0 || nb == 0) return 0;
  return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / (na * nb);
}

}  // namespace

PrincipalVectors PrincipalAxes(const Tensor6& t) {
  const double xx = t.xx, xy = t.xy, xz = t.xz, yy = t.yy, yz = t.yz, zz = t.zz;

  // Characteristic cubic: a2 = -trace, a1 = sum of the principal 2 x 2 minors,
  // a0 = -determinant.
  const double a2 = (xx + yy + zz) * static_cast<double>(kMinusOne);
  const double a1 = -((xy * xy + xz * xz) + (yz * yz - xx * yy - zz * xx - zz * yy));
  const double a0 =
      -(xx * yy * zz + (2 * xy * yz * xz - xx * yz * yz - yy * xz * xz - zz * xy * xy));

  // Reduced cubic mu^3 + p mu + q = 0 with lambda = mu - a2 / 3.
  const double p = a1 - a2 * a2 / 3;
  const double q = (2 * a2 * a2 * a2 / 27 - a2 * a1 / 3) + a0;

  // For a symmetric tensor delta <= 0; rounding may make it slightly positive,
  // and only its magnitude is used.
  const double delta = q * q / 4 + p * p * p / 27;
  const double h = -q / 2;
  const double s = std::sqrt(std::fabs(delta));
  const double r = std::sqrt(h * h + s * s);

  // The one-argument arctangent, brought into [0, pi]. h = 0 (also -0) means a
  // right angle.
  double phi = h != 0 ? std::atan(s / h) : kHalfPi;
  if (phi < 0) phi = phi + kPi;

  const double m = std::pow(r, kCubeRootExponent);
  float lambda[3] = {static_cast<float>(m * 2 * std::cos(phi / 3) - a2 / 3),
                     static_cast<float>(m * 2 * std::cos((phi + kTwoPi) / 3) - a2 / 3),
                     static_cast<float>(m * 2 * std::cos((phi + kFourPi) / 3) - a2 / 3)};

  // Three compare-and-swap steps in this order; equal values stay. For
  // distinct roots the cosines give largest, smallest, middle, so only the
  // last swap acts.
  if (lambda[2] > lambda[0]) std::swap(lambda[0], lambda[2]);
  if (lambda[1] > lambda[0]) std::swap(lambda[0], lambda[1]);
  if (lambda[2] > lambda[1]) std::swap(lambda[1], lambda[2]);

  Vec3 axes[3];
  for (int k = 0; k < 3; ++k) {
    const double l = lambda[k];
    // Row 2 x row 3 of T - lambda I.
    const double c23[3] = {(yy - l) * (zz - l) - yz * yz, xz * yz - (zz - l) * xy,
                           xy * yz - (yy - l) * xz};
    Vec3 v = {static_cast<float>(c23[0]), static_cast<float>(c23[1]), static_cast<float>(c23[2])};
    // That product is proportional to the axis's north component: for an axis
    // close to the east-down plane it is a small difference of large terms and
    // loses the axis. Only then, and only when it is not exactly zero (the
    // degenerate cases keep their north horizontal vector), the axis is taken
    // from the pair of rows whose product is best conditioned.
    const double r1[3] = {xx - l, xy, xz}, r2[3] = {xy, yy - l, yz}, r3[3] = {xz, yz, zz - l};
    const double cond23 = Conditioning(c23, r2, r3);
    if ((v.x != 0 || v.y != 0 || v.z != 0) && cond23 < kIllConditioned) {
      const double c31[3] = {yz * xz - (zz - l) * xy, (zz - l) * (xx - l) - xz * xz,
                             xz * xy - yz * (xx - l)};
      const double c12[3] = {xy * yz - xz * (yy - l), xz * xy - (xx - l) * yz,
                             (xx - l) * (yy - l) - xy * xy};
      const double cond31 = Conditioning(c31, r3, r1), cond12 = Conditioning(c12, r1, r2);
      const double* best = cond31 >= cond12 ? c31 : c12;
      if (std::max(cond31, cond12) >= kIllConditioned) {
        v = {static_cast<float>(best[0]), static_cast<float>(best[1]), static_cast<float>(best[2])};
      }
    }
    const Direction d = VectorToDirection(v);
    axes[k] = DirectionToVector(d.D, d.I, lambda[k]);
  }
  return {axes[0], axes[1], axes[2]};
}

}  // namespace tensavg
