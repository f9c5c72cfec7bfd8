// The quick pixels of the net against the projection's own arithmetic: the
// same pixel for every direction, every sample and every window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "platform/display.h"
#include "platform/offscreen_host.h"
#include "plot/net.h"
#include "plot/net_constants.h"
#include "plot/net_pixels.h"
#include "plot/sample_marks.h"
#include "plot/sure_rounding.h"
#include "plot/uncertainty.h"
#include "site/site_result.h"
#include "tensor/directions.h"
#include "test_plot_support.h"

namespace tensavg {
namespace {

using testing::MakeSample;
using testing::PerpendicularMeasurement;

const WorldWindow kProgramWindow{kWorldX1, kWorldY1, kWorldX2, kWorldY2};

Vec3 ToFloat(double x, double y, double z) {
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// A direction spread evenly over the sphere.
Vec3 RandomDirection(std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(-1, 1), turn(0, 2 * M_PI);
  const double z = unit(rng), a = turn(rng), h = std::sqrt(1 - z * z);
  return ToFloat(h * std::cos(a), h * std::sin(a), z);
}

// The direction whose ideal net point is the world point (x, y), inside the
// primitive circle.
Vec3 DirectionAt(double x, double y) {
  const double r = std::hypot(x, y);
  const double sinI = 1 - r * r;
  const double h = std::sqrt(1 - sinI * sinI);
  return ToFloat(h * y / r, h * x / r, sinI);
}

// The net point of a downward direction without the roundings of the
// projection: (y, x) / sqrt(n (n + z)).
struct WorldPoint {
  double x, y;
};
WorldPoint IdealPoint(const Vec3& p) {
  const double x = p.x, y = p.y, z = p.z;
  const double n = std::sqrt(x * x + y * y + z * z);
  const double s = std::sqrt(n * (n + z));
  return {y / s, x / s};
}

// The world error that the margin is built on holds with room to spare: it
// is measured here on directions all over the lower hemisphere, including
// near the vertical and the horizon.
TEST(NetPixels, ExactChainStaysWithinTheWorldBound) {
  std::mt19937 rng(7);
  double worst = 0;
  for (int k = 0; k < 400000; ++k) {
    Vec3 p = RandomDirection(rng);
    p.z = std::fabs(p.z);
    if (k % 4 == 1) p.z = p.z * 1e-4f;                       // near the horizon
    if (k % 4 == 2) p = ToFloat(p.x * 1e-4, p.y * 1e-4, 1);  // near the vertical
    const float i = VectorInclination(p);
    if (!(i >= 0) || (p.x == 0 && p.y == 0)) continue;
    const NetPoint exact = ProjectToNet(VectorDeclination(p), i);
    const WorldPoint ideal = IdealPoint(p);
    worst = std::max({worst, std::fabs(exact.x - ideal.x), std::fabs(exact.y - ideal.y)});
  }
  EXPECT_LT(worst, NetPixels::kWorldBound / 1.2);
  EXPECT_GT(worst, NetPixels::kWorldBound / 10);  // the bound is not loose by far
}

// Every direction gets the exact chain's pixel, under the program's window,
// a mirrored one, a small one and a zoom so deep that the quick way is off.
TEST(NetPixels, SamePixelAsTheExactChainOnRandomDirections) {
  const WorldWindow windows[] = {
      kProgramWindow,
      {1.0f, 1.2f, -2.2f, -1.2f},
      {-0.3f, -0.2f, 0.3f, 0.25f},
      {0.2f, 0.2f, 0.2001f, 0.2001f},
  };
  // Each window four directions at a time where the processor can, and two.
  for (int run = 0; run < 2 * static_cast<int>(std::size(windows)); ++run) {
    const WorldWindow& w = windows[run / 2];
    const NetPixels net(PixelMapping::Of(w), run % 2 == 0 ? NetLanes::Widest : NetLanes::Two);
    std::mt19937 rng(11);
    // Every other vector is not of unit length, as a trace's are not.
    std::uniform_real_distribution<double> length(0.5, 2);
    int quick = 0, unsure = 0;
    std::vector<Vec3> directions;
    for (int k = 0; k < 300000; ++k) {
      Vec3 p = RandomDirection(rng);
      if (k % 2 == 1) {
        const double l = length(rng);
        p = ToFloat(p.x * l, p.y * l, p.z * l);
      }
      std::optional<Pixel> got;
      if (net.QuickDownwardPixel(p, got)) {
        ++quick;
        ASSERT_EQ(got, net.ExactDownwardPixel(p)) << p.x << ' ' << p.y << ' ' << p.z;
      } else if (p.z >= 0) {
        ++unsure;
      }
      ASSERT_EQ(net.DownwardPixel(p), net.ExactDownwardPixel(p));
      directions.push_back(p);
    }
    // The same directions a run at a time.
    std::vector<std::optional<Pixel>> pixels(directions.size());
    net.DownwardPixels(directions, pixels);
    for (std::size_t k = 0; k < directions.size(); ++k) {
      ASSERT_EQ(pixels[k], net.ExactDownwardPixel(directions[k])) << k;
    }
    if (std::fabs(w.x2 - w.x1) > 0.01f) {
      EXPECT_GT(quick, 100000) << w.x1;
      EXPECT_LT(unsure, quick / 50) << w.x1;
    } else {
      EXPECT_EQ(quick, 0);
    }
  }
}

// Directions built to land on a half pixel, where rounding turns: the quick
// way declines each of them, and the answer is still the exact one.
TEST(NetPixels, HalfPixelsGoTheExactWay) {
  const PixelMapping mapping = PixelMapping::Of(kProgramWindow);
  const NetPixels net(mapping);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> along(-0.95, 0.95), nudge(-2e-4, 2e-4);
  int checked = 0;
  for (int k = 0; k < 20000; ++k) {
    const bool onColumn = k % 2 == 0;
    // A half pixel turned back into world units, and a point on it.
    const double half = std::floor(onColumn ? mapping.Column(along(rng)) : mapping.Row(along(rng)));
    const double edge = half + 0.5 + nudge(rng);
    const double a = onColumn ? mapping.left + edge * mapping.width / (kScreenWidth - 1)
                              : mapping.top - edge * mapping.height / (kScreenHeight - 1);
    const double b = along(rng) * std::sqrt(std::max(0.0, 1 - a * a));
    const Vec3 p = onColumn ? DirectionAt(a, b) : DirectionAt(b, a);
    const WorldPoint ideal = IdealPoint(p);
    const double at = onColumn ? mapping.Column(ideal.x) : mapping.Row(ideal.y);
    if (std::fabs(at - std::floor(at) - 0.5) > 5e-4) continue;
    ++checked;
    std::optional<Pixel> got;
    EXPECT_FALSE(net.QuickDownwardPixel(p, got)) << p.x << ' ' << p.y << ' ' << p.z;
    ASSERT_EQ(net.DownwardPixel(p), net.ExactDownwardPixel(p));
  }
  EXPECT_GT(checked, 5000);
}

// The directions where the exact chain takes its other branches: vertical,
// on the horizon, on the axes, -0, tiny and huge lengths, not finite.
TEST(NetPixels, EdgeDirections) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kTiny = std::numeric_limits<float>::denorm_min();
  const Vec3 cases[] = {
      {0, 0, 1},
      {0, 0, -1},
      {0, 0, 0},
      {1, 0, 0},
      {-1, 0, 0},
      {0, 1, 0},
      {0, -1, 0},
      {0.6f, 0.8f, -0.0f},
      {0.6f, -0.8f, 0},
      {1, -1e-10f, 0.5f},
      {1, 1e-10f, 0.5f},
      {1e-20f, 1e-20f, 1},
      {-1e-8f, 0, 1},
      {0.6f, 0.8f, -1e-30f},
      {kTiny, kTiny, 0},
      {kTiny, 0, 1},
      {3e-5f, 4e-5f, 1e-5f},
      {3e5f, 4e5f, 1e5f},
      {3e30f, 4e30f, 1e30f},
      {40, 40, -1},
      {kInf, 0, 1},
      {0, kNaN, 1},
      {0.6f, 0.8f, kNaN},
      {0.6f, 0.8f, kInf},
  };
  const NetPixels net(PixelMapping::Of(kProgramWindow));
  for (const Vec3& p : cases) {
    EXPECT_EQ(net.DownwardPixel(p), net.ExactDownwardPixel(p)) << p.x << ' ' << p.y << ' ' << p.z;
  }
  // Before a window is set nothing is drawn.
  const NetPixels none{PixelMapping{}};
  EXPECT_EQ(none.DownwardPixel({0, 0, 1}), std::nullopt);
}

// A sample's pixels are those its exact dots light, in the same order, for
// random axes and orientations and for axes vertical or on the horizon.
TEST(SamplePixels, SameAsTheDotsDrawn) {
  const PixelMapping mapping = PixelMapping::Of(kProgramWindow);
  const NetPixels wide(mapping), narrow(mapping, NetLanes::Two);
  const TraceTrig trace = MakeTraceTrig();
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> dec(0, 360), inc(-90, 90), roll(0, 180), orient(-180, 180);
  const float(*shapes[])[3] = {&testing::kProlate, &testing::kOblate};
  std::vector<Sample> samples;
  // Declinations far outside 0..360 too: the dashes' sum formulas are kept
  // to the usual angles.
  for (const float d : {0.0f, 90.0f, 359.9f, 5000.0f, -3000.0f, 20000.0f}) {
    for (const float i : {90.0f, 0.0f, -90.0f, 89.99f, 0.01f}) {
      samples.push_back(MakeSample(PerpendicularMeasurement(d, i, 0, 1.10f, 1.00f, 0.95f)));
      samples.push_back(
          MakeSample(PerpendicularMeasurement(d, i, 90, 1.05f, 1.04f, 0.90f), true, d, i));
    }
  }
  for (int k = 0; k < 1500; ++k) {
    const float(&v)[3] = *shapes[k % 2];
    samples.push_back(
        MakeSample(PerpendicularMeasurement(dec(rng), inc(rng), roll(rng), v[0], v[1], v[2]), true,
                   orient(rng), orient(rng)));
  }
  // Drawn as they are found, the pixels make the frame that drawing the kept
  // ones makes.
  OffscreenHost host({});
  Display kept(host), found(host);
  for (Display* d : {&kept, &found}) {
    d->SetScreenMode(ScreenMode::Graphics);
    d->SetWindow(kProgramWindow.x1, kProgramWindow.y1, kProgramWindow.x2, kProgramWindow.y2);
  }
  std::size_t pixels = 0;
  for (const Sample& s : samples) {
    const SampleParams params = SampleParameters(s.ani);
    const SampleTensorResult tensor = SampleTensor(s.ani);
    kept.DrawPixels(SamplePixels(s, params, tensor, trace, wide));
    DrawSamplePixels(found, s, params, tensor, trace, wide);
    std::vector<SamplePixel> want;
    for (const SampleDot& d : SampleDots(s, params, tensor, trace)) {
      if (const auto p = mapping.PixelOf(d.at.x, d.at.y)) want.push_back({*p, d.colour});
    }
    for (const NetPixels* net : {&wide, &narrow}) {
      const std::vector<SamplePixel> got = SamplePixels(s, params, tensor, trace, *net);
      ASSERT_EQ(got.size(), want.size()) << s.ani.D1 << ' ' << s.ani.I1;
      for (std::size_t k = 0; k < got.size(); ++k) {
        ASSERT_EQ(got[k].at, want[k].at) << s.ani.D1 << ' ' << s.ani.I1 << " dot " << k;
        ASSERT_EQ(got[k].colour, want[k].colour);
      }
    }
    pixels += want.size();
  }
  EXPECT_GT(pixels, samples.size() * 100);
  EXPECT_TRUE(kept.CurrentFrame().pixels == found.CurrentFrame().pixels);
}

// The uncertainty curves light the pixels of their points drawn one by one,
// for sites of random samples: scattered ones, whose cones are wide and cross
// the horizon, and tight ones.
TEST(DrawMeanUncertainty, SamePixelsAsItsPointsDrawn) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> dec(0, 360), inc(-90, 90), roll(0, 180);
  int drawn = 0;
  for (int site = 0; site < 40; ++site) {
    const float d = dec(rng), i = inc(rng), spread = site % 2 ? 40.0f : 4.0f;
    std::uniform_real_distribution<float> off(-spread, spread);
    SampleTable table;
    for (int k = 0; k < 12; ++k) {
      table.samples.push_back(MakeSample(PerpendicularMeasurement(
          d + off(rng), i + off(rng), roll(rng) * spread / 40, 1.10f, 1.00f, 0.95f)));
    }
    const SiteResult result = ComputeSiteResult(table, CurveSteps());
    testing::NetDisplay quick, exact;
    DrawMeanUncertainty(quick.display, result.mean, result.uncertainty);
    const int coneColour = result.mean.shape ? AxisColour(*result.mean.shape) : kDefaultColour;
    const int bandColour = result.mean.shape ? PlaneColour(*result.mean.shape) : kDefaultColour;
    for (const CurvePoint& p : UncertaintyCurvePoints(result.mean, result.uncertainty)) {
      if (!Drawable(p.at)) continue;
      exact.display.DrawPoint(p.at.x, p.at.y,
                              p.curve == UncertaintyCurve::Cone ? coneColour : bandColour);
      ++drawn;
    }
    ASSERT_EQ(quick.frame().pixels, exact.frame().pixels) << site;
  }
  EXPECT_GT(drawn, 40 * 1000);
}

// A value known to within a bound rounds surely to float only away from the
// midpoints between floats, and never where float has no normal value.
TEST(RoundsToFloatSurely, Cases) {
  const double midpoint = 1.0 + std::ldexp(1.0, -24);  // between 1 and the next float
  const struct {
    double v, bound;
    bool sure;
  } cases[] = {
      {midpoint, 0, false},
      {-midpoint, 0, false},
      {midpoint + 1e-13, 2e-14, true},
      {midpoint - 1e-13, 2e-14, true},
      {midpoint + 1e-14, 2e-14, false},
      {1.0, 2e-14, true},
      {std::ldexp(1.0, -126), 0, true},
      {0.0, 0, false},
      {1e-40, 0, false},
      {1e39, 0, false},
      {std::numeric_limits<double>::infinity(), 0, false},
      {std::numeric_limits<double>::quiet_NaN(), 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundsToFloatSurely(c.v, c.bound), c.sure) << c.v;
}

// Wherever it says sure, every value within the bound rounds to v's float:
// values near midpoints of many binades, moved by up to the bound.
TEST(RoundsToFloatSurely, SureMeansTheSameFloat) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> binade(-60, 60);
  constexpr double kBound = 2e-14;
  int sure = 0, doubtful = 0;
  for (int k = 0; k < 200000; ++k) {
    const double scale = std::ldexp(1.0, binade(rng));
    const float f = static_cast<float>(unit(rng) * scale);
    const double gap = std::ldexp(1.0, std::ilogb(f) - 23);
    const double v = static_cast<double>(f) + gap / 2 + unit(rng) * 1e-13 * scale;
    if (!RoundsToFloatSurely(v, kBound * scale)) {
      ++doubtful;
      continue;
    }
    ++sure;
    for (const double t : {-1.0, -0.5, 0.5, 1.0}) {
      // The sum is rounded too: only a double within the bound counts.
      const double w = v + t * kBound * scale;
      if (std::fabs(w - v) > kBound * scale) continue;
      ASSERT_EQ(static_cast<float>(w), static_cast<float>(v)) << v;
    }
  }
  EXPECT_GT(sure, 1000);
  EXPECT_GT(doubtful, 1000);
}

}  // namespace
}  // namespace tensavg
