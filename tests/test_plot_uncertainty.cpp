// The uncertainty curves of the site mean and the full net redraw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "plot/net.h"
#include "plot/sample_marks.h"
#include "plot/uncertainty.h"
#include "site/site_result.h"
#include "site/uncertainty.h"
#include "tensor/constants.h"
#include "test_plot_support.h"
#include "test_site_support.h"

namespace tensavg {
namespace {

using testing::DiagonalMean;
using testing::kFirst;
using testing::kSecond;
using testing::kThird;
using testing::MakeSample;
using testing::NetDisplay;
using testing::PerpendicularMeasurement;
using testing::PointsOf;
using testing::RoundedPixelOf;
using testing::TableOf;

// Dots stay in the lower hemisphere: the half of a cone round a horizontal
// axis that rises above the horizontal continues from the opposite edge.
TEST(UncertaintyCurves, ConeAboveTheHorizontalWrapsToTheFarEdge) {
  // A comparison adds 0 or 1. With 721 cone points, the full sum means that none lies in the strip
  // from -0.5 to 0.5, and the two lower bounds demand a large share at both edges.
  int north = 0, south = 0;
  for (const CurvePoint& p : PointsOf(DiagonalMean(1, 0.9f, 0.8f, 0.02f))) {
    if (p.curve != UncertaintyCurve::Cone) continue;
    north += p.at.y > 0.5f;
    south += p.at.y < -0.5f;
  }
  EXPECT_EQ(north + south, 721);
  EXPECT_GT(north, 300);
  EXPECT_GT(south, 300);
}

// Cone in the mean's AxisColour, band in its PlaneColour; white for both
// when the mean has no shape.
// The ranges are the smallest and largest half-angle of the points the curves
// draw, with steps kept by the caller or taken per call.
TEST(UncertaintyRanges, ExtremesOfTheDrawnPoints) {
  SiteMean tilted = DiagonalMean(1.0f, 0.9f, 0.8f, 0.02f);
  tilted.MeanTensor = {1.0f, 0.03f, -0.02f, 0.9f, 0.01f, 0.8f};
  tilted.ComponentDeviations = {0.02f, 0.01f, 0.03f, 0.015f, 0.025f, 0.005f};
  // The two replaced axes keep unit length and a right angle: 0.64 + 0.36 = 1 and 0.8 * -0.6 + 0.6
  // * 0.8 = 0.
  tilted.MeanAxes[0] = {0.8f, 0.6f, 0.0f};
  tilted.MeanAxes[1] = {-0.6f, 0.8f, 0.0f};
  const SiteMean means[] = {DiagonalMean(1.0f, 0.9f, 0.8f, 0.01f),
                            DiagonalMean(1.0f, 1.0f, 0.8f, 0.05f),
                            DiagonalMean(1.2f, 0.7f, 0.1f, 0.3f), tilted};
  const CurveSteps steps;
  for (const SiteMean& mean : means) {
    UncertaintyRange expected;
    // Indexed by the bool cone: entry 1 is the cone, entry 0 the band. The first point of a curve
    // sets both ends of its range, so the default values in expected never enter a min or max.
    bool seen[2] = {false, false};
    for (const CurvePoint& p : PointsOf(mean)) {
      // Multiplied in double and rounded once to float, because the ranges are compared with exact
      // equality below and a float product could differ in the last bit.
      const float deg = static_cast<float>(static_cast<double>(p.psi) * kRadToDeg);
      const bool cone = p.curve == UncertaintyCurve::Cone;
      float& lo = cone ? expected.coneMin : expected.bandMin;
      float& hi = cone ? expected.coneMax : expected.bandMax;
      lo = seen[cone] ? std::min(lo, deg) : deg;
      hi = seen[cone] ? std::max(hi, deg) : deg;
      seen[cone] = true;
    }
    for (const UncertaintyRange& got : {ComputeMeanUncertainty(mean, CurveSteps()).range,
                                        ComputeMeanUncertainty(mean, steps).range}) {
      EXPECT_EQ(got.coneMin, expected.coneMin);
      EXPECT_EQ(got.coneMax, expected.coneMax);
      EXPECT_EQ(got.bandMin, expected.bandMin);
      EXPECT_EQ(got.bandMax, expected.bandMax);
    }
  }
  EXPECT_EQ(steps.Steps().size(), 721u);
}

TEST(DrawMeanUncertainty, ColoursFollowTheMeanShape) {
  struct Case {
    std::optional<FabricShape> shape;
    int cone, band;
  };
  const Case cases[] = {{FabricShape::Prolate, kWhite, kDarkGrey},
                        {FabricShape::Oblate, kDarkGrey, kWhite},
                        {FabricShape::Neutral, kWhite, kWhite},
                        {std::nullopt, kWhite, kWhite}};
  for (const Case& c : cases) {
    SiteMean mean = DiagonalMean(1, 0.9f, 0.8f, 0.02f);
    mean.shape = c.shape;
    // A fresh display per case keeps pixels of the previous case from counting.
    NetDisplay net;
    DrawMeanUncertainty(net.display, mean, ComputeMeanUncertainty(mean, CurveSteps()));
    const std::vector<CurvePoint> points = PointsOf(mean);
    // A pixel holds one colour, and where both curves land on it the band's is expected: cone
    // points on these pixels are skipped, band points are all checked. In the prolate case a
    // shared pixel must be dark grey.
    std::set<std::pair<int, int>> bandPixels;
    for (const CurvePoint& p : points) {
      if (p.curve == UncertaintyCurve::Band) bandPixels.insert(RoundedPixelOf(p.at.x, p.at.y));
    }
    for (const CurvePoint& p : points) {
      const auto pixel = RoundedPixelOf(p.at.x, p.at.y);
      if (p.curve == UncertaintyCurve::Cone && bandPixels.count(pixel)) continue;
      EXPECT_EQ(net.At(pixel.first, pixel.second),
                p.curve == UncertaintyCurve::Cone ? c.cone : c.band);
    }
  }
}

// Each mean spoils one thing in an otherwise drawable one: the count, the defined flag, or a
// single non-finite number in the tensor, the axes or the deviations. The result must be no
// points, zero maxima and an untouched frame.
TEST(DrawMeanUncertainty, NothingWithoutAUsableMean) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  SiteMean one = DiagonalMean(1, 0.9f, 0.8f, 0.02f);
  one.Count = 1;
  SiteMean undefined = DiagonalMean(1, 0.9f, 0.8f, 0.02f);
  undefined.Defined = false;
  SiteMean nanTensor = DiagonalMean(1, 0.9f, 0.8f, 0.02f);
  nanTensor.MeanTensor.xy = nan;
  SiteMean nanAxis = DiagonalMean(1, 0.9f, 0.8f, 0.02f);
  nanAxis.MeanAxes[2].z = nan;
  SiteMean infDeviation = DiagonalMean(1, 0.9f, 0.8f, 0.02f);
  infDeviation.ComponentDeviations.zz = std::numeric_limits<float>::infinity();
  for (const SiteMean& m : {one, undefined, nanTensor, nanAxis, infDeviation}) {
    EXPECT_TRUE(PointsOf(m).empty());
    const UncertaintyRange r = ComputeMeanUncertainty(m, CurveSteps()).range;
    EXPECT_EQ(r.coneMax, 0);
    EXPECT_EQ(r.bandMax, 0);
    // blank gets the same screen mode and window but no curves, so equal pixels mean that the draw
    // call left no mark.
    NetDisplay blank, net;
    DrawMeanUncertainty(net.display, m, ComputeMeanUncertainty(m, CurveSteps()));
    EXPECT_EQ(net.frame().pixels, blank.frame().pixels);
  }
}

TEST(UncertaintyCurves, SevenHundredTwentyOneClosedPointsEach) {
  const SiteResult result = ComputeSiteResult(
      TableOf({MakeSample(kFirst), MakeSample(kSecond), MakeSample(kThird)}), CurveSteps());
  const std::vector<CurvePoint> points = UncertaintyCurvePoints(result.mean, result.uncertainty);
  // Ends the test on failure, since the loops below index up to points[1441].
  ASSERT_EQ(points.size(), 2u * 721);
  for (int k = 0; k < 721; ++k) {
    EXPECT_EQ(points[k].curve, UncertaintyCurve::Cone);
    EXPECT_EQ(points[721 + k].curve, UncertaintyCurve::Band);
  }
  // Offsets of the first cone point and the first band point; the last of each curve lies 720
  // further on. The ends are compared as pixels, which tolerates small float differences that
  // round to the same pixel.
  for (int start : {0, 721}) {
    EXPECT_EQ(RoundedPixelOf(points[start].at.x, points[start].at.y),
              RoundedPixelOf(points[start + 720].at.x, points[start + 720].at.y));
  }
}

}  // namespace
}  // namespace tensavg
