// The half-angles of the uncertainty curves and their ranges.
#include <gtest/gtest.h>

#include "site/uncertainty.h"
#include "tensor/constants.h"

namespace tensavg {
namespace {

// A mean with principal values 1, 0.9, 0.8 along north, east and down, and
// the same deviation in every component.
SiteMean DiagonalMean(float l1, float l2, float l3, float sigma) {
  SiteMean m;
  m.Count = 3;
  m.Defined = true;
  m.MeanTensor = {l1, 0, 0, l2, 0, l3};
  m.ComponentDeviations = {sigma, sigma, sigma, sigma, sigma, sigma};
  m.MeanAxes[0] = {1, 0, 0};
  m.MeanAxes[1] = {0, 1, 0};
  m.MeanAxes[2] = {0, 0, 1};
  m.shape = FabricShape::Neutral;
  return m;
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
