// The closed-form eigen solver and the site mean.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "tensor/directions.h"
#include "tensor/principal_axes.h"
#include "tensor/sample_parameters.h"
#include "tensor/site_mean.h"

namespace tensavg {
namespace {

// Expected values as decimals: a float of the quoted digits may lie an ulp
// away from the result that rounds to them.
struct Axis {
  double D, I, lambda;
};

void ExpectAxis(Vec3 v, Axis expected, double angleTolerance, double lambdaTolerance) {
  const Direction d = VectorToDirection(v);
  EXPECT_NEAR(d.D, expected.D, angleTolerance);
  EXPECT_NEAR(d.I, expected.I, angleTolerance);
  EXPECT_NEAR(d.R, expected.lambda, lambdaTolerance);
}

void ExpectVector(Vec3 v, Vec3 expected) {
  EXPECT_FLOAT_EQ(v.x, expected.x);
  EXPECT_NEAR(v.y, expected.y, 1e-6);
  EXPECT_NEAR(v.z, expected.z, 1e-6);
}

TEST(PrincipalAxes, ObliqueTensor) {
  const Tensor6 t{0.986983060836792f,  0.02052026242017746f,  0.0057442826218903065f,
                  0.9571104049682617f, 0.020742567256093025f, 0.9130494594573975f};
  const PrincipalVectors v = PrincipalAxes(t);
  ExpectAxis(v.V1, {29.987, 10.008, 0.9999946}, 5e-4, 5e-8);
  ExpectAxis(v.V2, {123.612, 19.710, 0.9523935}, 5e-4, 5e-8);
  ExpectAxis(v.V3, {274.498, 67.704, 0.9047548}, 5e-4, 5e-8);
  // All three point downwards before any hemisphere is chosen.
  EXPECT_GT(v.V1.z, 0);
  EXPECT_GT(v.V2.z, 0);
  EXPECT_GT(v.V3.z, 0);
}

TEST(PrincipalAxes, DegenerateTensorsGiveNorthForAZeroCrossProduct) {
  struct Case {
    const char* what;
    Tensor6 t;
    Vec3 V1, V2, V3;
  };
  const float r = 0.70710678f;  // cos 45
  const Case cases[] = {
      // Every axis lies in the east-down plane or along north.
      {"diag(3, 2, 1)", {3, 0, 0, 2, 0, 1}, {3, 0, 0}, {2, 0, 0}, {1, 0, 0}},
      // Horizontal axes at 45 and 135 degrees; the vertical one becomes north.
      {"45 and 135 degrees",
       {2, 0.5f, 0, 2, 0, 1},
       {2.5f * r, 2.5f * r, 0},
       {-1.5f * r, 1.5f * r, 0},
       {1, 0, 0}},
      // p = q = 0, h = -0: phi is a right angle and the three roots equal 1.
      {"isotropic", {1, 0, 0, 1, 0, 1}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}},
      // Negative principal values turn their vectors round.
      {"negative", {-1, 0, 0, -2, 0, -3}, {-1, 0, 0}, {-2, 0, 0}, {-3, 0, 0}},
      {"zero", {0, 0, 0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PrincipalVectors v = PrincipalAxes(c.t);
    ExpectVector(v.V1, c.V1);
    ExpectVector(v.V2, c.V2);
    ExpectVector(v.V3, c.V3);
  }
}

const Measurement kSample1{30.0f, 10.0f, 1050, 123.6f, 19.7f, 1000, 274.5f, 67.7f, 950};
const Measurement kSample2{40.0f, 5.0f, 1100, 131.0f, 8.0f, 1020, 277.0f, 80.0f, 900};
const Measurement kSample3{20.0f, 15.0f, 1010, 115.0f, 20.0f, 990, 254.0f, 65.0f, 980};
const Measurement kSample4{200.0f, -12.0f, 2000, 290.0f, 0.0f, 1500, 20.0f, 78.0f, 1000};

SiteMean MeanOf(const std::vector<Measurement>& selected) {
  SiteSums sums;
  for (const Measurement& m : selected) EXPECT_TRUE(AddSampleToSums(sums, m));
  return ComputeSiteMean(sums, selected);
}

TEST(ComputeSiteMean, Sites) {
  struct Case {
    const char* what;
    std::vector<Measurement> samples;
    Axis axes[3];
    double shown[3];
    FabricShape shape;
  };
  const Case cases[] = {
      {"two identical samples",
       {kSample1, kSample1},
       {{29.987, 10.008, 0.9999946}, {123.612, 19.710, 0.9523935}, {274.498, 67.704, 0.9047548}},
       {1049.99, 1000.01, 949.99},
       FabricShape::Neutral},
      // The maximum axis comes out pointing upwards and is turned round.
      {"four samples",
       {kSample1, kSample2, kSample3, kSample4},
       {{203.35, 5.37, 0}, {112.78, 6.02, 0}, {334.81, 81.93, 0}},
       {1255.37, 1128.51, 991.12},
       FabricShape::Oblate},
      {"three samples",
       {kSample1, kSample2, kSample3},
       {{33.75, 7.78, 0}, {125.37, 11.75, 0}, {270.95, 75.85, 0}},
       {1051.04, 1003.32, 945.64},
       FabricShape::Oblate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SiteMean mean = MeanOf(c.samples);
    ASSERT_TRUE(mean.Defined);
    EXPECT_EQ(mean.Count, static_cast<int>(c.samples.size()));
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k + 1);
      EXPECT_NEAR(mean.axes[k].D, c.axes[k].D, 0.005);
      EXPECT_NEAR(mean.axes[k].I, c.axes[k].I, 0.005);
      EXPECT_GE(mean.axes[k].I, 0);
      EXPECT_GE(mean.MeanAxes[k].z, 0);
      EXPECT_EQ(mean.axes[k].R, mean.lambda[k]);
      if (c.axes[k].lambda != 0) {
        EXPECT_NEAR(mean.lambda[k], c.axes[k].lambda, 5e-8);
      }
      EXPECT_NEAR(mean.Shown[k], c.shown[k], 0.005);
      // The unit vector of the same axis.
      const Direction back = VectorToDirection(mean.MeanAxes[k]);
      EXPECT_NEAR(back.D, mean.axes[k].D, 1e-4);
      EXPECT_NEAR(back.R, 1, 1e-6);
    }
    EXPECT_TRUE(mean.IndicesDefined);
    EXPECT_EQ(mean.shape, c.shape);
  }
}

TEST(ComputeSiteMean, IndicesAndDeviations) {
  const SiteMean same = MeanOf({kSample1, kSample1});
  EXPECT_FLOAT_EQ(same.Kmean, 1000);
  EXPECT_NEAR(same.L, 0.04998, 5e-6);
  EXPECT_NEAR(same.F, 0.05002, 5e-6);
  EXPECT_NEAR(same.P, 0.10000, 5e-6);
  const Tensor6& s = same.ComponentDeviations;
  for (float sigma : {s.xx, s.xy, s.xz, s.yy, s.yz, s.zz}) EXPECT_EQ(sigma, 0.0f);

  const SiteMean three = MeanOf({kSample1, kSample2, kSample3});
  EXPECT_NEAR(three.L, 0.047716, 5e-7);
  EXPECT_NEAR(three.F, 0.057678, 5e-7);
  EXPECT_NEAR(three.P, 0.105394, 5e-7);
  EXPECT_FLOAT_EQ(MeanOf({kSample1, kSample2, kSample3, kSample4}).Kmean, 1125);

  // Two samples: the squared deviations are divided by Count - 1 = 1, so each
  // sigma is |T1 - T2| / sqrt(2).
  const SiteMean two = MeanOf({kSample1, kSample2});
  const Tensor6 t1 = SampleTensor(kSample1).T, t2 = SampleTensor(kSample2).T;
  EXPECT_NEAR(two.ComponentDeviations.xx, std::fabs(t1.xx - t2.xx) / std::sqrt(2.0), 1e-7);
  EXPECT_NEAR(two.ComponentDeviations.yz, std::fabs(t1.yz - t2.yz) / std::sqrt(2.0), 1e-7);
  EXPECT_NEAR(two.MeanTensor.xx, (t1.xx + t2.xx) / 2, 1e-7);
}

// The deviations take the components two at a time; each must be what one
// component alone gives: q = float(q + (M - T)^2) after every sample, over
// enough samples of all sizes that every rounding shows.
TEST(ComputeSiteMean, DeviationsSameBitsAsOneComponentAtATime) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> component(-2.0f, 2.0f), scale(-30.0f, 30.0f);
  std::vector<Tensor6> tensors;
  SiteSums sums;
  for (int n = 0; n < 999; ++n) {
    const float f = std::ldexp(1.0f, static_cast<int>(scale(rng)));
    const Tensor6 t{f * component(rng), component(rng),     f * component(rng),
                    component(rng),     f * component(rng), component(rng)};
    tensors.push_back(t);
    AddToSums(sums, 1.0f, t);
  }
  sums.SumT.xx = sums.SumT.yy = sums.SumT.zz = static_cast<float>(sums.Count);  // a mean of I
  const SiteMean mean = ComputeSiteMean(sums, std::span<const Tensor6>(tensors));
  ASSERT_TRUE(mean.Defined);
  const auto components = [](const Tensor6& t) {
    return std::vector<float>{t.xx, t.xy, t.xz, t.yy, t.yz, t.zz};
  };
  const std::vector<float> m = components(mean.MeanTensor);
  const std::vector<float> got = components(mean.ComponentDeviations);
  for (std::size_t c = 0; c < 6; ++c) {
    float q = 0;
    for (const Tensor6& t : tensors) {
      const double d = static_cast<double>(m[c]) - components(t)[c];
      q = static_cast<float>(q + d * d);
    }
    EXPECT_EQ(got[c], static_cast<float>(std::sqrt(q / (sums.Count - 1.0)))) << c;
  }
}

TEST(ComputeSiteMean, SamplesThatCannotEnterAreSkippedInTheSecondPass) {
  // A caller may hand over every selected sample; those the sums refused must
  // not enter the deviations either.
  const Measurement coplanar{0, 0, 1.1f, 90, 0, 1.0f, 45, 0, 0.9f};
  SiteSums sums;
  AddSampleToSums(sums, kSample1);
  AddSampleToSums(sums, coplanar);
  AddSampleToSums(sums, kSample2);
  const std::vector<Measurement> all{kSample1, coplanar, kSample2};
  const SiteMean mean = ComputeSiteMean(sums, all);
  const SiteMean clean = MeanOf({kSample1, kSample2});
  // The tensors the sums took, handed over as they are.
  const std::vector<Tensor6> kept{SampleTensor(kSample1).T, SampleTensor(kSample2).T};
  const SiteMean fromKept = ComputeSiteMean(sums, std::span<const Tensor6>(kept));
  EXPECT_EQ(mean.Count, 2);
  for (const SiteMean* m : {&clean, &fromKept}) {
    EXPECT_EQ(mean.ComponentDeviations.xx, m->ComponentDeviations.xx);
    EXPECT_EQ(mean.ComponentDeviations.zz, m->ComponentDeviations.zz);
  }
}

TEST(ComputeSiteMean, NoMeanWithoutTwoSamples) {
  for (const std::vector<Measurement>& selected :
       {std::vector<Measurement>{}, std::vector<Measurement>{kSample1}}) {
    const SiteMean mean = MeanOf(selected);
    EXPECT_EQ(mean.Count, static_cast<int>(selected.size()));
    EXPECT_FALSE(mean.Valid());
    EXPECT_FALSE(mean.Defined);
    EXPECT_FALSE(mean.IndicesDefined);
    EXPECT_EQ(mean.Kmean, 0.0f);
  }
}

TEST(ComputeSiteMean, EqualPrincipalValuesHaveNoShape) {
  // Tensors that average to a multiple of the identity: north-east-down and
  // the same values with K1 and K3 axes exchanged, K2 = Km.
  SiteSums sums;
  sums.Count = 2;
  sums.SumKm = 2000;
  sums.SumT = {2, 0, 0, 2, 0, 2};
  const SiteMean mean = ComputeSiteMean(sums, std::span<const Tensor6>());
  ASSERT_TRUE(mean.Defined);
  EXPECT_FALSE(mean.IndicesDefined);
  EXPECT_FALSE(mean.shape.has_value());
  EXPECT_EQ(mean.L, 0.0f);
  EXPECT_EQ(mean.F, 0.0f);
  for (float shown : mean.Shown) EXPECT_FLOAT_EQ(shown, 1000);
}

TEST(ComputeSiteMean, ValuesThatCannotBeComputedLeaveOnlyTheCount) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    SiteSums sums;
  };
  const Case cases[] = {
      {"Km sum overflowed", {3, kInf, {3, 0, 0, 2.7f, 0, 2.4f}}},
      {"tensor sum overflowed", {3, 3, {kInf, 0, 0, 2.7f, 0, 2.4f}}},
      {"NaN in a sum", {3, 3, {3, kNaN, 0, 2.7f, 0, 2.4f}}},
      // All principal values 0: the mean's Km is 0.
      {"zero tensor", {2, 2, {0, 0, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SiteMean mean = ComputeSiteMean(c.sums, std::span<const Tensor6>());
    EXPECT_EQ(mean.Count, c.sums.Count);
    EXPECT_TRUE(mean.Valid());
    EXPECT_FALSE(mean.Defined);
    EXPECT_FALSE(mean.IndicesDefined);
    EXPECT_FALSE(mean.shape.has_value());
    for (float value : {mean.Kmean, mean.Shown[0], mean.lambda[0], mean.MeanTensor.xx,
                        mean.axes[0].D, mean.MeanAxes[0].x, mean.ComponentDeviations.xx}) {
      EXPECT_EQ(value, 0.0f);
    }
  }

  // Real samples whose Km sum runs past the float range: each one is valid.
  const Measurement huge{0, 0, 3e38f, 90, 0, 2e38f, 0, 90, 1e38f};
  SiteSums sums;
  EXPECT_TRUE(AddSampleToSums(sums, huge));
  EXPECT_TRUE(AddSampleToSums(sums, huge));
  EXPECT_TRUE(std::isinf(sums.SumKm));
  const std::vector<Measurement> selected{huge, huge};
  const SiteMean mean = ComputeSiteMean(sums, selected);
  EXPECT_EQ(mean.Count, 2);
  EXPECT_FALSE(mean.Defined);
  EXPECT_EQ(mean.Shown[0], 0.0f);
}

}  // namespace
}  // namespace tensavg
