// Shared by the net tests: a display on the test host under the
// program's window, world-to-pixel arithmetic, and measurements with
// perpendicular axes.
#pragma once

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "data/sample_table.h"
#include "platform/display.h"
#include "plot/net_constants.h"
#include "plot/sample_marks.h"
#include "plot/uncertainty.h"
#include "site/uncertainty.h"
#include "tensor/constants.h"
#include "tensor/directions.h"
#include "tensor/types.h"
#include "test_host.h"

namespace tensavg::testing {

struct NetDisplay {
  TestHost host;
  Display display{host};
  NetDisplay() {
    display.SetScreenMode(ScreenMode::Graphics);
    display.SetWindow(kWorldX1, kWorldY1, kWorldX2, kWorldY2);
  }
  const Frame& frame() const { return display.CurrentFrame(); }
  int At(int column, int row) const { return frame().At(column, row); }
};

// Unrounded pixel column and row of a world point under the program's window.
inline std::pair<double, double> PixelOf(float x, float y) {
  const double column = (static_cast<double>(x) - kWorldX1) /
                        (static_cast<double>(kWorldX2) - kWorldX1) * (kScreenWidth - 1);
  const double row = (static_cast<double>(kWorldY2) - y) /
                     (static_cast<double>(kWorldY2) - kWorldY1) * (kScreenHeight - 1);
  return {column, row};
}

inline std::pair<int, int> RoundedPixelOf(float x, float y) {
  const auto [c, r] = PixelOf(x, y);
  return {static_cast<int>(std::nearbyint(c)), static_cast<int>(std::nearbyint(r))};
}

// A measurement with K1 along (d1, i1) and K2, K3 at right angles to it and
// to each other, K2 turned by `roll` degrees from the horizontal about K1.
inline Measurement PerpendicularMeasurement(float d1, float i1, float roll, float k1, float k2,
                                            float k3) {
  const double d = d1 * kDegToRad, i = i1 * kDegToRad, r = roll * kDegToRad;
  const double v1[3] = {std::cos(d) * std::cos(i), std::sin(d) * std::cos(i), std::sin(i)};
  const double h[3] = {-std::sin(d), std::cos(d), 0};
  const double n[3] = {v1[1] * h[2] - v1[2] * h[1], v1[2] * h[0] - v1[0] * h[2],
                       v1[0] * h[1] - v1[1] * h[0]};
  double v2[3], v3[3];
  for (int k = 0; k < 3; ++k) v2[k] = std::cos(r) * h[k] + std::sin(r) * n[k];
  v3[0] = v1[1] * v2[2] - v1[2] * v2[1];
  v3[1] = v1[2] * v2[0] - v1[0] * v2[2];
  v3[2] = v1[0] * v2[1] - v1[1] * v2[0];
  const auto dir = [](const double* v) {
    return VectorToDirection(
        {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])});
  };
  const Direction a2 = dir(v2), a3 = dir(v3);
  return {d1, i1, k1, a2.D, a2.I, k2, a3.D, a3.I, k3};
}

// A sample's marks drawn as the full redraw draws them: its dots in order,
// then its square.
inline void DrawSample(Display& display, const Sample& sample) {
  for (const SampleDot& d :
       SampleDots(sample, SampleParameters(sample.ani), SampleTensor(sample.ani))) {
    display.DrawPoint(d.at.x, d.at.y, d.colour);
  }
  DrawSampleSquare(display, sample);
}

inline Sample MakeSample(const Measurement& m, bool selected = true, float orient1 = 0,
                         float orient2 = 0) {
  Sample s;
  s.SampleLabel = "1";
  s.Selected = selected;
  s.Orient1 = orient1;
  s.Orient2 = orient2;
  s.ani = m;
  return s;
}

// Principal values of each shape.
inline constexpr float kProlate[3] = {1.10f, 1.00f, 0.95f};
inline constexpr float kOblate[3] = {1.05f, 1.04f, 0.90f};
inline constexpr float kNeutral[3] = {1.05f, 1.00f, 0.95f};

// The closed uncertainty curves of a mean, as the net draws them.
inline std::vector<CurvePoint> PointsOf(const SiteMean& mean) {
  return UncertaintyCurvePoints(mean, ComputeMeanUncertainty(mean, CurveSteps()));
}

inline SampleTable TableOf(std::initializer_list<Sample> samples) {
  SampleTable t;
  t.samples = samples;
  return t;
}

// Three samples of distinct fabrics for a site's mean and its curves.
inline const Measurement kFirst =
    PerpendicularMeasurement(30, 10, 15, kProlate[0], kProlate[1], kProlate[2]);
inline const Measurement kSecond = PerpendicularMeasurement(45, 20, 40, 1.05f, 1.00f, 0.90f);
inline const Measurement kThird = PerpendicularMeasurement(200, 50, 70, 1.2f, 1.1f, 0.7f);

}  // namespace tensavg::testing
