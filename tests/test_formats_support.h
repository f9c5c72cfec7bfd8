// Principal values and axes of a read specimen by Eigen3's symmetric solver,
// independent of the program's own, for the format tests.
#pragma once

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "formats/neutral_form.h"

namespace tensavg::test {

// The coordinate systems as indices into a specimen's tensors.
inline constexpr int kSpec = static_cast<int>(CoordSystem::Specimen);
inline constexpr int kGeo = static_cast<int>(CoordSystem::Geographic);
inline constexpr int kTilt = static_cast<int>(CoordSystem::Tilt);

// A principal value with its axis: declination, inclination (lower
// hemisphere), degrees.
struct Axis {
  double K = 0, D = 0, I = 0;
};

inline Axis AxisOf(double k, Eigen::Vector3d v) {
  constexpr double kDeg = 180 / 3.14159265358979323846;
  if (v.z() < 0) v = -v;
  double d = std::atan2(v.y(), v.x()) * kDeg;
  if (d < 0) d += 360;
  return {k, d, std::asin(std::clamp(v.z() / v.norm(), -1.0, 1.0)) * kDeg};
}

// K1 >= K2 >= K3 of `s`, each eigenvalue times `scale`.
inline std::array<Axis, 3> PrincipalAxes(const SymTensor& s, double scale) {
  Eigen::Matrix3d m;
  m << s.xx, s.xy, s.xz, s.xy, s.yy, s.yz, s.xz, s.yz, s.zz;
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(m);
  std::array<Axis, 3> axes;
  for (int k = 0; k < 3; ++k) {
    // Eigen sorts ascending.
    axes[k] = AxisOf(solver.eigenvalues()[2 - k] * scale, solver.eigenvectors().col(2 - k));
  }
  return axes;
}

// Declination difference folded into [-180, 180].
inline double DeclinationGap(double a, double b) {
  return std::remainder(a - b, 360.0);
}

inline std::string Fixture(const std::string& name) {
  return std::string(TENSAVG_FIXTURES) + "/formats/" + name;
}

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace tensavg::test
