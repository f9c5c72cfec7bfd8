// Small value types of the anisotropy computations.
#pragma once

#include <cmath>
#include <optional>

namespace tensavg {

// Cartesian frame: x north, y east, z down (right-handed).
struct Vec3 {
  float x = 0, y = 0, z = 0;
};

// Declination in degrees clockwise from north, inclination in degrees positive
// downwards, and a length.
struct Direction {
  float D = 0, I = 0, R = 0;
};

// The six independent components of a second-rank tensor, upper triangle read
// row by row.
struct Tensor6 {
  float xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
};

// One anisotropy measurement as the data file gives it: the maximum,
// intermediate and minimum principal values with the declination and
// inclination of each axis. Nothing sorts or checks them.
struct Measurement {
  float D1 = 0, I1 = 0, K1 = 0;
  float D2 = 0, I2 = 0, K2 = 0;
  float D3 = 0, I3 = 0, K3 = 0;
};

enum class FabricShape { Prolate, Oblate, Neutral };

// How each sample's tensor is scaled before it enters a mean.
enum class Normalisation {
  K1,     // divided by the measurement's K1, the screen's own rule
  Trace,  // divided by its trace: unit trace, eigenvalues tau_k = K_k / (3 Km)
};

inline bool IsFinite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline bool IsFinite(const Direction& d) {
  return std::isfinite(d.D) && std::isfinite(d.I) && std::isfinite(d.R);
}

inline bool IsFinite(const Tensor6& t) {
  return std::isfinite(t.xx) && std::isfinite(t.xy) && std::isfinite(t.xz) && std::isfinite(t.yy) &&
         std::isfinite(t.yz) && std::isfinite(t.zz);
}

}  // namespace tensavg
