// Closed-form eigen solver of a symmetric 3 x 3 tensor.
//
// Precision: the cubic's coefficients and everything up to the angle phi are
// double; the roots and the cross-product components are rounded to float as
// they are stored. The cube root is a real power with the float value of one
// third (0.3333333432674408), and pi and its multiples are the twelve-decimal
// values of constants.h; both are deliberate and change the last digits.
#include "tensor/principal_axes.h"

#include <cmath>
#include <utility>

#include "tensor/constants.h"
#include "tensor/directions.h"

namespace tensavg {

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
    // Row 2 x row 3 of T - lambda I; the first row is never used.
    const Vec3 v = {static_cast<float>((yy - l) * (zz - l) - yz * yz),
                    static_cast<float>(xz * yz - (zz - l) * xy),
                    static_cast<float>(xy * yz - (yy - l) * xz)};
    const Direction d = VectorToDirection(v);
    axes[k] = DirectionToVector(d.D, d.I, lambda[k]);
  }
  return {axes[0], axes[1], axes[2]};
}

}  // namespace tensavg
