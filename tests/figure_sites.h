// Made-up sites for the figure's tests and benchmarks: a mean frame of axes,
// samples scattered about it by a fixed pseudo-random sequence, and shape
// parameters computed from each sample's principal values as the field does.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "figure/figure_data.h"

namespace tensavg::testing {

inline FigureShape ShapeOf(double k1, double k2, double k3) {
  const double n1 = std::log(k1), n2 = std::log(k2), n3 = std::log(k3);
  const double nm = (n1 + n2 + n3) / 3;
  FigureShape s;
  s.pj = std::exp(
      std::sqrt(2 * ((n1 - nm) * (n1 - nm) + (n2 - nm) * (n2 - nm) + (n3 - nm) * (n3 - nm))));
  s.t = (2 * n2 - n1 - n3) / (n1 - n3);
  s.k1k2 = k1 / k2;
  s.k2k3 = k2 / k3;
  return s;
}

// Uniform in [0, 1) from a 64-bit linear congruential sequence.
struct Sequence {
  std::uint64_t state;
  double Next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
};

// A site of `count` samples about K1 (30, 10), K2 (122, 20), K3 (270, 67)
// roughly (the axes are exactly orthogonal), one in seven deselected, with
// Hext-like ellipses of 12/7, 12/9 and 9/7 degrees.
inline FigureData MadeUpSite(int count, std::uint64_t seed = 1) {
  const double deg = std::numbers::pi / 180;
  const auto vec = [&](double d, double i) {
    return std::array<double, 3>{std::cos(i * deg) * std::cos(d * deg),
                                 std::cos(i * deg) * std::sin(d * deg), std::sin(i * deg)};
  };
  const auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                 a[0] * b[1] - a[1] * b[0]};
  };
  const auto dir = [&](std::array<double, 3> v) {
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (double& c : v) c /= n;
    if (v[2] < 0)
      for (double& c : v) c = -c;
    double d = std::atan2(v[1], v[0]) / deg;
    if (d < 0) d += 360;
    return FigureDirection{d, std::asin(v[2]) / deg};
  };
  const auto e1 = vec(30, 10);
  auto e3 = cross(e1, vec(122, 20));
  const auto e2 = cross(e3, e1);
  const auto axesOf = [&](double a, double b, double c) {
    // A small rotation of the frame: angles a, b, c (radians) about e3, e2, e1.
    std::array<std::array<double, 3>, 3> f{e1, e2, e3};
    const auto turn = [](std::array<double, 3>& u, std::array<double, 3>& v, double t) {
      for (int i = 0; i < 3; ++i) {
        const double x = u[i], y = v[i];
        u[i] = std::cos(t) * x + std::sin(t) * y;
        v[i] = -std::sin(t) * x + std::cos(t) * y;
      }
    };
    turn(f[0], f[1], a);
    turn(f[0], f[2], b);
    turn(f[1], f[2], c);
    return FigureAxes{dir(f[0]), dir(f[1]), dir(f[2])};
  };
  Sequence random{seed};
  FigureData d;
  d.collection = "made-up.dat";
  d.site = "12";
  d.sampleCount = count;
  for (int i = 0; i < count; ++i) {
    FigureSample s;
    const auto spread = [&](double degrees) { return (random.Next() - 0.5) * 2 * degrees * deg; };
    s.axes = axesOf(spread(14), spread(9), spread(20));
    s.selected = i % 7 != 3;
    const double k1 = 1.02 + 0.06 * random.Next(), k3 = 0.96 - 0.05 * random.Next();
    const double k2 = k3 + (k1 - k3) * (0.2 + 0.7 * random.Next());
    s.shape = ShapeOf(k1, k2, k3);
    d.selectedCount += s.selected ? 1 : 0;
    d.samples.push_back(s);
  }
  if (d.selectedCount > 0) {
    FigureMean m;
    m.axes = axesOf(0, 0, 0);
    m.ellipses[0] = FigureEllipse{m.axes[0], 12, m.axes[1], 7, m.axes[2]};
    m.ellipses[1] = FigureEllipse{m.axes[1], 12, m.axes[0], 9, m.axes[2]};
    m.ellipses[2] = FigureEllipse{m.axes[2], 7, m.axes[0], 9, m.axes[1]};
    m.shape = ShapeOf(1.045, 0.995, 0.94);
    d.mean = m;
  }
  d.caption.kmean = 3.517e-4;
  d.caption.normalisation = "k1";
  d.caption.ellipseKind = "Hext";
  d.caption.note = "Symbols: K1-normalised mean; ellipses about the unit-trace mean axes.";
  return d;
}

}  // namespace tensavg::testing
