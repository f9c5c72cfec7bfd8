/*
 * Solves a symmetric tensor for its principal values and axes, and turns a vector into declination
 * and inclination, treating v and -v as one line.
 */
#include "stats/eigen_double.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace tensavg {

SymEigen Decompose(const SymTensor& t) {
  Eigen::Matrix3d m;
  m << t.xx, t.xy, t.xz, t.xy, t.yy, t.yz, t.xz, t.yz, t.zz;
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(m);
  SymEigen e;
  for (int k = 0; k < 3; ++k) {
    // Eigen gives increasing values.
    const int j = 2 - k;
    e.value[k] = solver.eigenvalues()(j);
    Eigen::Vector3d v = solver.eigenvectors().col(j);
    if (v.z() < 0) v = -v;
    e.axis[k] = {v.x(), v.y(), v.z()};
  }
  return e;
}

AxisDirection LowerDirection(const Vec3d& v) {
  const double s = v.z < 0 ? -1 : 1;
  const double x = s * v.x, y = s * v.y, z = s * v.z;
  double D = std::atan2(y, x) * (180 / std::numbers::pi);
  if (D < 0) D += 360;
  // A tiny negative angle plus 360 can round to exactly 360, which would fall outside the
  // half-open range.
  if (D >= 360) D = 0;
  const double horizontal = std::hypot(x, y);
  const double I = std::atan2(z, horizontal) * (180 / std::numbers::pi);
  return {D, I};
}

}  // namespace tensavg
