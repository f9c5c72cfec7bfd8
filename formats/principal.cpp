/*
 * Diagonalises a symmetric tensor and turns each eigenpair, largest first, into a scaled value
 * with two angles in degrees.
 */
#include "formats/principal.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace tensavg {

namespace {

constexpr double kDegree = 180 / std::numbers::pi;

PrincipalAxis AxisOf(double k, Eigen::Vector3d v) {
  if (v.z() < 0) v = -v;
  double d = std::atan2(v.y(), v.x()) * kDegree;
  if (d < 0) d += 360;
  // atan2 of a tiny negative y rounds to -0 + 360 = 360.
  if (d >= 360) d -= 360;
  const double norm = v.norm();
  // Rounding could push the ratio just past 1, where asin gives NaN.
  const double i = norm > 0 ? std::asin(std::clamp(v.z() / norm, -1.0, 1.0)) * kDegree : 0;
  return {k, d, i};
}

}  // namespace

// The scale is applied after the ordering, so a negative one would reverse K1 >= K2 >= K3.
std::array<PrincipalAxis, 3> PrincipalAxesOf(const SymTensor& s, double scale) {
  Eigen::Matrix3d m;
  m << s.xx, s.xy, s.xz, s.xy, s.yy, s.yz, s.xz, s.yz, s.zz;
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(m);
  std::array<PrincipalAxis, 3> axes;
  for (int k = 0; k < 3; ++k) {
    // Eigen's eigenvalues come in increasing order.
    axes[k] = AxisOf(solver.eigenvalues()[2 - k] * scale, solver.eigenvectors().col(2 - k));
  }
  return axes;
}

}  // namespace tensavg
