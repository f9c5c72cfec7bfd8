// The half-angles of the uncertainty curves and their ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "site/uncertainty.h"
#include "tensor/constants.h"
#include "tensor/directions.h"
#include "tensor/principal_axes.h"
#include "test_site_support.h"

namespace tensavg {
namespace {

using testing::DiagonalMean;

// The walk as it was first written, one direction at a time with the
// arctangent in each: the reference the faster walk must match bit for bit.
namespace reference {

float Stages(double t1, double t2, double t3, double t4, double t5, double t6) {
  float s = static_cast<float>(t1 + t2);
  s = static_cast<float>(s + t3 + t4);
  return static_cast<float>(s + t5 + t6);
}

float Angle(const SiteMean& mean, Vec3 w, Vec3 a) {
  const Tensor6& m = mean.MeanTensor;
  const Tensor6& s = mean.ComponentDeviations;
  const double wx = w.x, wy = w.y, wz = w.z;
  const double ax = a.x, ay = a.y, az = a.z;
  const double dxx = wx * wx - ax * ax, dxy = wx * wy - ax * ay, dyy = wy * wy - ay * ay;
  const double dyz = wy * wz - ay * az, dzz = wz * wz - az * az, dxz = wz * wx - ax * az;
  const double cxx = wx * ax, cxy = wx * ay + wy * ax, cyy = wy * ay;
  const double cyz = wy * az + wz * ay, czz = wz * az, cxz = wz * ax + wx * az;
  const float B = Stages(0.5 * m.xx * dxx, m.xy * dxy, 0.5 * m.yy * dyy, m.yz * dyz,
                         0.5 * m.zz * dzz, m.xz * dxz);
  const float SB =
      Stages(0.5 * s.xx * std::fabs(dxx), s.xy * std::fabs(dxy), 0.5 * s.yy * std::fabs(dyy),
             s.yz * std::fabs(dyz), 0.5 * s.zz * std::fabs(dzz), s.xz * std::fabs(dxz));
  const float G = Stages(m.xx * cxx, m.xy * cxy, m.yy * cyy, m.yz * cyz, m.zz * czz, m.xz * cxz);
  const float SG = Stages(s.xx * std::fabs(cxx), s.xy * std::fabs(cxy), s.yy * std::fabs(cyy),
                          s.yz * std::fabs(cyz), s.zz * std::fabs(czz), s.xz * std::fabs(cxz));
  const float R =
      static_cast<float>(std::sqrt(static_cast<double>(G) * G + static_cast<double>(B) * B));
  const float SR =
      static_cast<float>(std::sqrt(static_cast<double>(SG) * SG + static_cast<double>(SB) * SB));
  float psi;
  if (R != 0) {
    psi = static_cast<float>(std::atan(static_cast<double>(SR) / R));
  } else {
    const double sign = SR > 0 ? 1.0 : (SR < 0 ? -1.0 : 0.0);
    psi = static_cast<float>(sign * kPi / 2);
  }
  return psi / 2;
}

void Range(const std::vector<CurveDirection>& curve, float& lo, float& hi) {
  bool seen = false;
  for (const CurveDirection& d : curve) {
    const float deg = static_cast<float>(static_cast<double>(d.psi) * kRadToDeg);
    lo = seen ? std::min(lo, deg) : deg;
    hi = seen ? std::max(hi, deg) : deg;
    seen = true;
  }
}

MeanUncertainty Walk(const SiteMean& mean, const CurveSteps& steps) {
  MeanUncertainty u;
  if (!HasUncertaintyCurves(mean)) return u;
  const Vec3 m1 = mean.MeanAxes[0], m2 = mean.MeanAxes[1], m3 = mean.MeanAxes[2];
  for (const CurveSteps::Step& t : steps.Steps()) {
    const Vec3 w = CombineVectors(t.c, m2, t.s, m3);
    u.cone.push_back({w, Angle(mean, w, m1)});
  }
  for (const CurveSteps::Step& t : steps.Steps()) {
    const Vec3 w = CombineVectors(t.c, m1, t.s, m2);
    u.band.push_back({w, Angle(mean, w, m3)});
  }
  Range(u.cone, u.range.coneMin, u.range.coneMax);
  Range(u.band, u.range.bandMin, u.range.bandMax);
  return u;
}

}  // namespace reference

std::uint32_t Bits(float v) {
  return std::bit_cast<std::uint32_t>(v);
}

// Compares every float by its bits, so that a NaN or a signed zero counts.
void ExpectSameRange(const UncertaintyRange& got, const UncertaintyRange& want) {
  EXPECT_EQ(Bits(got.coneMin), Bits(want.coneMin));
  EXPECT_EQ(Bits(got.coneMax), Bits(want.coneMax));
  EXPECT_EQ(Bits(got.bandMin), Bits(want.bandMin));
  EXPECT_EQ(Bits(got.bandMax), Bits(want.bandMax));
}

void ExpectSameCurve(const std::vector<CurveDirection>& got,
                     const std::vector<CurveDirection>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t j = 0; j < got.size(); ++j) {
    ASSERT_EQ(Bits(got[j].w.x), Bits(want[j].w.x)) << "direction " << j;
    ASSERT_EQ(Bits(got[j].w.y), Bits(want[j].w.y)) << "direction " << j;
    ASSERT_EQ(Bits(got[j].w.z), Bits(want[j].w.z)) << "direction " << j;
    ASSERT_EQ(Bits(got[j].psi), Bits(want[j].psi)) << "direction " << j;
  }
}

// Every width of the walk the processor has, from the plain one up (a wider
// one asked for is narrowed, so the same cases pass on any processor).
void ExpectSameAsReference(const SiteMean& mean, const CurveSteps& steps) {
  const MeanUncertainty want = reference::Walk(mean, steps);
  for (WalkWidth width : {WalkWidth::Plain, WalkWidth::Four, WalkWidth::Eight}) {
    SCOPED_TRACE(::testing::Message() << "width " << static_cast<int>(width));
    const MeanUncertainty got = ComputeMeanUncertainty(mean, steps, width);
    ExpectSameCurve(got.cone, want.cone);
    ExpectSameCurve(got.band, want.band);
    ExpectSameRange(got.range, want.range);
    ExpectSameRange(ComputeUncertaintyRange(mean, steps, width), want.range);
  }
}

// A mean of random components at the given scale, deviations up to `spread`
// times that scale, and its own principal axes as the program finds them.
SiteMean RandomMean(std::mt19937& rng, float scale, float spread) {
  std::uniform_real_distribution<float> unit(-1, 1);
  SiteMean m;
  m.Count = 10;
  m.Defined = true;
  const auto c = [&] { return scale * unit(rng); };
  const auto d = [&] { return scale * spread * std::fabs(unit(rng)); };
  // Near the identity, as a normalised site mean is, with the off-diagonal
  // terms and the differences at the given scale.
  m.MeanTensor = {1 + c(), c(), c(), 1 + c(), c(), 1 + c()};
  m.ComponentDeviations = {d(), d(), d(), d(), d(), d()};
  // Near the float limit the axes are those of the same tensor scaled down.
  const float down = std::max(1.0f, scale);
  const Tensor6& t = m.MeanTensor;
  const PrincipalVectors v =
      PrincipalAxes({t.xx / down, t.xy / down, t.xz / down, t.yy / down, t.yz / down, t.zz / down});
  const Vec3 axes[3] = {v.V1, v.V2, v.V3};
  for (int k = 0; k < 3; ++k) {
    const Direction dir = VectorToDirection(axes[k]);
    m.MeanAxes[k] = DirectionToVector(dir.D, dir.I, 1);
  }
  return m;
}

TEST(UncertaintyWalk, MatchesTheDirectionByDirectionWalkOnRandomMeans) {
  const CurveSteps steps;
  std::mt19937 rng(16);
  // Fabrics from nearly isotropic to strong, scatter from none to larger
  // than the fabric (half-angles up to the full 45 degrees).
  // At the largest scale R or SR overflows to infinity in some directions.
  const float scales[] = {1e-6f, 1e-3f, 0.05f, 0.3f, 1e37f};
  const float spreads[] = {0, 0.01f, 0.3f, 1, 30};
  for (float scale : scales) {
    for (float spread : spreads) {
      SCOPED_TRACE(::testing::Message() << "scale " << scale << ", spread " << spread);
      for (int n = 0; n < 150; ++n) {
        ExpectSameAsReference(RandomMean(rng, scale, spread), steps);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST(UncertaintyWalk, MatchesTheDirectionByDirectionWalkAtTheEdges) {
  constexpr float kMax = std::numeric_limits<float>::max();
  const CurveSteps steps;
  struct Case {
    const char* what;
    SiteMean mean;
  };
  SiteMean huge = DiagonalMean(kMax, kMax / 2, 0, kMax);
  SiteMean hugeScatter = DiagonalMean(1, 0.9f, 0.8f, kMax);
  SiteMean tiny = DiagonalMean(1e-30f, 0.9e-30f, 0.8e-30f, 1e-38f);
  SiteMean oblique = DiagonalMean(1, 0.9f, 0.8f, 0.01f);
  oblique.MeanAxes[0] = {0.6f, 0.8f, 0};
  oblique.MeanAxes[1] = {-0.8f, 0.6f, 0};
  // R and SR both infinite in places: psi NaN, first or only later.
  SiteMean limit = DiagonalMean(kMax, kMax, kMax, kMax);
  limit.MeanTensor = {kMax, kMax, kMax, -kMax, kMax, kMax};
  SiteMean limitOblique = limit;
  limitOblique.MeanAxes[0] = {0.6f, 0.8f, 0};
  limitOblique.MeanAxes[1] = {-0.8f, 0.6f, 0};
  // K1 = K2 and no scatter in xx, xy and yy: R = SR = 0 at the cone's first
  // direction (w = m2) alone, so its half-angle, 0, is the cone's smallest.
  SiteMean flatAtOne = DiagonalMean(1, 1, 0.8f, 0.01f);
  flatAtOne.ComponentDeviations.xx = flatAtOne.ComponentDeviations.xy =
      flatAtOne.ComponentDeviations.yy = 0;
  SiteMean undefined = DiagonalMean(1, 0.9f, 0.8f, 0.01f);
  undefined.Defined = false;
  const Case cases[] = {
      // R = 0 at some directions: the full half-angle, or none.
      {"isotropic plane", DiagonalMean(1, 0.9f, 0.9f, 0.01f)},
      {"isotropic plane, no scatter", DiagonalMean(1, 0.9f, 0.9f, 0)},
      // R a few float steps of 0.9 across the band: keys above a million there.
      {"nearly isotropic plane", DiagonalMean(1, 0.9f, std::nextafter(0.9f, 1.0f), 0.1f)},
      {"isotropic", DiagonalMean(1, 1, 1, 0.01f)},
      {"isotropic, no scatter", DiagonalMean(1, 1, 1, 0)},
      {"no scatter", DiagonalMean(1, 0.9f, 0.8f, 0)},
      {"no fabric and no scatter in one direction", flatAtOne},
      // Values near the float limit: R or SR infinite.
      {"huge", huge},
      {"huge scatter", hugeScatter},
      {"every component at the float limit", limit},
      {"every component at the float limit, oblique axes", limitOblique},
      {"tiny", tiny},
      {"axes not along the frame", oblique},
      {"no curves", undefined},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectSameAsReference(c.mean, steps);
  }
}

TEST(UncertaintyAngle, HandWorkedCases) {
  struct Case {
    const char* name;
    SiteMean mean;
    Vec3 w, a;
    double psi;
  };
  const Case cases[] = {
      // R = 0.05 from the diagonal, SR = sqrt(2) 0.01 from sigma_xx, sigma_yy and sigma_xy.
      {"scatter", DiagonalMean(1, 0.9f, 0.8f, 0.01f), {0, 1, 0}, {1, 0, 0}, 0.1378214},
      {"no scatter", DiagonalMean(1, 0.9f, 0.8f, 0), {0, 1, 0}, {1, 0, 0}, 0},
      // Equal values along w and a (R = 0) with scatter: the full half-angle.
      {"isotropic plane", DiagonalMean(1, 0.9f, 0.9f, 0.01f), {0, 1, 0}, {0, 0, 1}, kPi / 4},
      {"isotropic, no scatter", DiagonalMean(1, 0.9f, 0.9f, 0), {0, 1, 0}, {0, 0, 1}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(UncertaintyAngle(c.mean, c.w, c.a), c.psi, 1e-6) << c.name;
  }
}

TEST(UncertaintyRanges, ReachesFortyFiveWhereThePlaneIsIsotropic) {
  // K2 = K3: across the band at w = m2 the restricted tensor is isotropic.
  const UncertaintyRange r =
      ComputeMeanUncertainty(DiagonalMean(1, 0.9f, 0.9f, 0.01f), CurveSteps()).range;
  EXPECT_NEAR(r.bandMax, 45, 1e-3);
  EXPECT_GT(r.bandMin, 0);
  EXPECT_LT(r.coneMax, 45);
  EXPECT_GT(r.coneMin, 0);
  EXPECT_LE(r.coneMin, r.coneMax);
}

}  // namespace
}  // namespace tensavg
