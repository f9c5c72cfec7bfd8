// The net's arithmetic against a plain transcription of its formulas: the
// projection, the dots of a sample and the uncertainty curves, with the same
// float loops and the same rounding points. Agreement is bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "plot/net.h"
#include "plot/sample_marks.h"
#include "plot/uncertainty.h"
#include "screen/net_redraw.h"
#include "site/uncertainty.h"
#include "test_plot_support.h"

namespace tensavg {
namespace {

using testing::MakeSample;
using testing::PerpendicularMeasurement;

namespace written {

// A value stored as a float. The volatile keeps the optimiser from carrying
// the wider value on into the next formula, which would skip the rounding.
float Stored(double v) {
  volatile float f = static_cast<float>(v);
  return f;
}

constexpr double K = 0.01745329251993889;

NetPoint ProjectToNet(float declination, float inclination) {
  const double rho = std::sin((90 - std::fabs(static_cast<double>(inclination))) * K / 2) /
                     std::sin(0.78539816339725);
  return {Stored(rho * std::sin(declination * K)), Stored(rho * std::cos(declination * K))};
}

// "From a to b in steps of s": the running value in float, b fixed before.
template <class F>
void Loop(float a, float b, float s, F&& f) {
  for (float v = a; !(v > b); v = v + s) f(v);
}

Vec3 Combine(double u, Vec3 a, double v, Vec3 b) {
  return {Stored(u * a.x + v * b.x), Stored(u * a.y + v * b.y), Stored(u * a.z + v * b.z)};
}

std::vector<SampleDot> SampleDots(const Sample& s, FabricShape shape) {
  const int axis = shape == FabricShape::Oblate ? 8 : 15;
  const int plane = shape == FabricShape::Prolate ? 8 : 15;
  const SampleTensorResult t = SampleTensor(s.ani);
  std::vector<SampleDot> dots;
  Loop(0.0f, 6.2831855f, 0.02617994f, [&](float u) {
    const Direction p = VectorToDirection(
        Combine(std::sin(static_cast<double>(u)), t.s1, std::cos(static_cast<double>(u)), t.s2));
    if (p.I >= 0) dots.push_back({SampleMark::Trace, ProjectToNet(p.D, p.I), plane});
  });
  const float D1 = s.ani.D1, I1 = s.ani.I1;
  const float dTo = D1 + 2, eTo = I1 + 0.5f;
  Loop(D1 - 2, dTo, 0.25f, [&](float d) {
    Loop(I1 - 0.5f, eTo, 0.25f, [&](float e) {
      if (e >= 0) dots.push_back({SampleMark::GeographicDash, ProjectToNet(d, e), axis});
    });
  });
  float Ds = D1, Is = I1;
  RotateDirection(Ds, Is, -s.Orient1, 0);
  RotateDirection(Ds, Is, 0, -s.Orient2);
  const float dsTo = Ds + 3, esTo = Is + 0.5f;
  Loop(Ds - 3, dsTo, 0.25f, [&](float d) {
    Loop(Is - 0.5f, esTo, 0.25f, [&](float e) {
      float dg = d, eg = e;
      RotateDirection(dg, eg, s.Orient1, s.Orient2);
      if (eg >= 0) dots.push_back({SampleMark::SpecimenDash, ProjectToNet(dg, eg), axis});
    });
  });
  return dots;
}

float UncertaintyAngle(const SiteMean& mean, Vec3 w, Vec3 a) {
  const Tensor6& M = mean.MeanTensor;
  const Tensor6& S = mean.ComponentDeviations;
  const double wx = w.x, wy = w.y, wz = w.z, ax = a.x, ay = a.y, az = a.z;
  // Three stages of two terms, rounded after each.
  const auto sum = [](double t1, double t2, double t3, double t4, double t5, double t6) {
    const float s1 = Stored(t1 + t2);
    const float s2 = Stored(s1 + t3 + t4);
    return Stored(s2 + t5 + t6);
  };
  const float B = sum(0.5 * M.xx * (wx * wx - ax * ax), M.xy * (wx * wy - ax * ay),
                      0.5 * M.yy * (wy * wy - ay * ay), M.yz * (wy * wz - ay * az),
                      0.5 * M.zz * (wz * wz - az * az), M.xz * (wz * wx - ax * az));
  const float SB =
      sum(0.5 * S.xx * std::fabs(wx * wx - ax * ax), S.xy * std::fabs(wx * wy - ax * ay),
          0.5 * S.yy * std::fabs(wy * wy - ay * ay), S.yz * std::fabs(wy * wz - ay * az),
          0.5 * S.zz * std::fabs(wz * wz - az * az), S.xz * std::fabs(wz * wx - ax * az));
  const float G = sum(M.xx * wx * ax, M.xy * (wx * ay + wy * ax), M.yy * wy * ay,
                      M.yz * (wy * az + wz * ay), M.zz * wz * az, M.xz * (wz * ax + wx * az));
  const float SG = sum(S.xx * std::fabs(wx * ax), S.xy * std::fabs(wx * ay + wy * ax),
                       S.yy * std::fabs(wy * ay), S.yz * std::fabs(wy * az + wz * ay),
                       S.zz * std::fabs(wz * az), S.xz * std::fabs(wz * ax + wx * az));
  const float R = Stored(std::sqrt(static_cast<double>(G) * G + static_cast<double>(B) * B));
  const float SR = Stored(std::sqrt(static_cast<double>(SG) * SG + static_cast<double>(SB) * SB));
  float psi;
  if (R != 0) {
    psi = Stored(std::atan(static_cast<double>(SR) / R));
  } else {
    psi = Stored((SR > 0 ? 1 : SR < 0 ? -1 : 0) * 3.141592653589 / 2);
  }
  return psi / 2;
}

std::vector<CurvePoint> Curves(const SiteMean& mean) {
  const Vec3 m1 = mean.MeanAxes[0], m2 = mean.MeanAxes[1], m3 = mean.MeanAxes[2];
  std::vector<CurvePoint> out;
  const auto place = [&](UncertaintyCurve c, float psi, Vec3 p) {
    if (p.z < 0) p = {-p.x, -p.y, -p.z};
    const Direction d = VectorToDirection(p);
    out.push_back({c, psi, ProjectToNet(d.D, d.I)});
  };
  Loop(0.0f, 6.2831855f, 0.008726646f, [&](float t) {
    const Vec3 w =
        Combine(std::cos(static_cast<double>(t)), m2, std::sin(static_cast<double>(t)), m3);
    const float psi = written::UncertaintyAngle(mean, w, m1);
    place(UncertaintyCurve::Cone, psi,
          Combine(std::sin(static_cast<double>(psi)), w, std::cos(static_cast<double>(psi)), m1));
  });
  Loop(0.0f, 6.2831855f, 0.008726646f, [&](float t) {
    const Vec3 w =
        Combine(std::cos(static_cast<double>(t)), m1, std::sin(static_cast<double>(t)), m2);
    const float psi = written::UncertaintyAngle(mean, w, m3);
    place(UncertaintyCurve::Band, psi,
          Combine(std::cos(static_cast<double>(psi)), w, std::sin(static_cast<double>(psi)), m3));
  });
  return out;
}

}  // namespace written

void ExpectSame(const NetPoint& a, const NetPoint& b) {
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
}

TEST(WrittenOut, ProjectToNet) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> dec(-400, 400), inc(-120, 120);
  for (int k = 0; k < 50000; ++k) {
    const float d = dec(rng), i = inc(rng);
    SCOPED_TRACE(::testing::Message() << d << "/" << i);
    ExpectSame(ProjectToNet(d, i), written::ProjectToNet(d, i));
  }
}

// Sample dots: trace, geographic dash, specimen dash, in that order, for
// samples of every shape, steep, shallow and upward K1, with orientations.
TEST(WrittenOut, SampleDots) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> dec(0, 360), inc(-20, 90), roll(0, 180), orient(-90, 90);
  const float* shapes[] = {testing::kProlate, testing::kOblate, testing::kNeutral};
  std::vector<Sample> samples;
  for (int k = 0; k < 300; ++k) {
    const float* v = shapes[k % 3];
    const Measurement m = PerpendicularMeasurement(dec(rng), k % 7 == 0 ? 90.0f : inc(rng),
                                                   roll(rng), v[0], v[1], v[2]);
    samples.push_back(MakeSample(m, true, k % 5 == 0 ? 0.0f : dec(rng), orient(rng)));
  }
  for (const Sample& s : samples) {
    SCOPED_TRACE(::testing::Message()
                 << s.ani.D1 << "/" << s.ani.I1 << " orient " << s.Orient1 << " " << s.Orient2);
    const SampleParams params = SampleParameters(s.ani);
    ASSERT_TRUE(params.shape.has_value());
    const std::vector<SampleDot> got = SampleDots(s, params, SampleTensor(s.ani));
    const std::vector<SampleDot> want = written::SampleDots(s, *params.shape);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].mark, want[k].mark) << k;
      EXPECT_EQ(got[k].colour, want[k].colour) << k;
      ExpectSame(got[k].at, want[k].at);
    }
  }
}

SampleTable TableOf(const std::vector<Sample>& samples) {
  SampleTable t;
  t.samples = samples;
  return t;
}

// The curves of means formed by the full redraw from scattered samples. Guards
// against the dot being placed from a direction w that was never rounded to
// float (GCC 12 at -O2 vectorised that rounding away in the cone's loop).
TEST(WrittenOut, UncertaintyCurves) {
  std::mt19937 rng(29);
  std::uniform_real_distribution<float> dec(0, 360), inc(0, 80), spread(-15, 15), roll(0, 180);
  std::uniform_int_distribution<int> size(2, 6);
  int compared = 0;
  for (int site = 0; site < 60; ++site) {
    const float d0 = dec(rng), i0 = inc(rng), r0 = roll(rng);
    std::vector<Sample> samples;
    const int n = size(rng);
    for (int k = 0; k < n; ++k) {
      const float* v = site % 2 ? testing::kProlate : testing::kOblate;
      samples.push_back(MakeSample(PerpendicularMeasurement(d0 + spread(rng), i0 + spread(rng) / 2,
                                                            r0 + spread(rng), v[0], v[1], v[2])));
    }
    testing::NetDisplay net;
    const SiteResult result = NetRedraw(net.display, TableOf(samples), CurveSteps());
    const SiteMean& mean = result.mean;
    ASSERT_TRUE(mean.Defined);
    SCOPED_TRACE(::testing::Message() << "site " << site);
    const std::vector<CurvePoint> got = UncertaintyCurvePoints(mean, result.uncertainty);
    const std::vector<CurvePoint> want = written::Curves(mean);
    ASSERT_EQ(got.size(), want.size());
    ASSERT_EQ(got.size(), 2u * 721);
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].curve, want[k].curve);
      EXPECT_EQ(got[k].psi, want[k].psi) << k;
      ExpectSame(got[k].at, want[k].at);
    }
    ++compared;
  }
  EXPECT_EQ(compared, 60);
}

// K1 vertical: every dash point of inclination 90 falls on the centre, the
// rows above 90 just beyond it on the side opposite their declination.
TEST(SampleDots, VerticalK1DashCollapsesOnTheCentre) {
  const Sample s = MakeSample(PerpendicularMeasurement(40, 90, 0, testing::kProlate[0],
                                                       testing::kProlate[1], testing::kProlate[2]));
  std::vector<SampleDot> dash;
  for (const SampleDot& d : SampleDots(s, SampleParameters(s.ani), SampleTensor(s.ani))) {
    if (d.mark == SampleMark::GeographicDash) dash.push_back(d);
  }
  ASSERT_EQ(dash.size(), 85u);
  for (const SampleDot& d : dash) EXPECT_LT(std::hypot(d.at.x, d.at.y), 0.02);
  // Dots of e = 90.5 (last of each column) lie opposite declination 40.
  const SampleDot& beyond = dash[4];
  EXPECT_LT(beyond.at.x, 0);
  EXPECT_LT(beyond.at.y, 0);
}

// Identical samples: the band is the lower half of the mean plane's trace,
// every one of its 721 dots with psi = 0, on the plane.
TEST(UncertaintyCurves, IdenticalSamplesBandIsThePlaneTrace) {
  const Measurement m = PerpendicularMeasurement(30, 10, 15, testing::kProlate[0],
                                                 testing::kProlate[1], testing::kProlate[2]);
  testing::NetDisplay net;
  const SiteResult result =
      NetRedraw(net.display, TableOf({MakeSample(m), MakeSample(m)}), CurveSteps());
  const SiteMean& mean = result.mean;
  const Vec3 m3 = mean.MeanAxes[2];
  int band = 0;
  for (const CurvePoint& p : UncertaintyCurvePoints(mean, result.uncertainty)) {
    if (p.curve != UncertaintyCurve::Band) continue;
    ++band;
    EXPECT_EQ(p.psi, 0.0f);
  }
  EXPECT_EQ(band, 721);
  for (const CurvePoint& p : written::Curves(mean)) {
    if (p.curve != UncertaintyCurve::Band) continue;
    // Back from the net to a direction: rho = sqrt(2) sin((90 - I) / 2).
    const double rho = std::hypot(p.at.x, p.at.y);
    const double inc = 90 - 2 * std::asin(std::min(1.0, rho / std::sqrt(2.0))) / (kPi / 180);
    const double dec = std::atan2(p.at.x, p.at.y) / (kPi / 180);
    const Vec3 u = DirectionToVector(static_cast<float>(dec), static_cast<float>(inc), 1);
    EXPECT_NEAR(u.x * m3.x + u.y * m3.y + u.z * m3.z, 0, 1e-5);
  }
}

}  // namespace
}  // namespace tensavg
