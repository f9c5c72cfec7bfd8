// The site's result: which samples enter the mean and why the others are
// left out, and that the mean and its curves come from exactly those.
#include <gtest/gtest.h>

#include <vector>

#include "site/site_result.h"
#include "test_plot_support.h"

namespace tensavg {
namespace {

using testing::MakeSample;
using testing::PerpendicularMeasurement;

const Measurement kFirst = PerpendicularMeasurement(30, 10, 15, 1.10f, 1.00f, 0.90f);
const Measurement kSecond = PerpendicularMeasurement(45, 20, 40, 1.05f, 1.00f, 0.90f);
const Measurement kThird = PerpendicularMeasurement(200, 50, 70, 1.2f, 1.1f, 0.7f);
const Measurement kNoTensor = PerpendicularMeasurement(10, 10, 10, 0, 0, 0);  // Km = 0

SampleTable TableOf(std::vector<Sample> samples) {
  SampleTable t;
  t.samples = std::move(samples);
  return t;
}

struct LeftOut {
  int sample;
  LeftOutReason reason;
};

TEST(ComputeSiteResult, WhichSamplesEnterAndWhy) {
  struct Case {
    const char* name;
    SampleTable table;
    std::vector<int> entered;
    std::vector<LeftOut> leftOut;
    bool curves;
  };
  const Case cases[] = {
      {"empty site", TableOf({}), {}, {}, false},
      {"all entered", TableOf({MakeSample(kFirst), MakeSample(kSecond)}), {1, 2}, {}, true},
      {"one deselected, one without tensor",
       TableOf({MakeSample(kFirst), MakeSample(kThird, false), MakeSample(kNoTensor),
                MakeSample(kSecond)}),
       {1, 4},
       {{2, LeftOutReason::Deselected}, {3, LeftOutReason::NoTensor}},
       true},
      {"a single sample has no mean",
       TableOf({MakeSample(kFirst), MakeSample(kSecond, false)}),
       {1},
       {{2, LeftOutReason::Deselected}},
       false},
      {"a deselected sample without tensor is deselected",
       TableOf({MakeSample(kNoTensor, false)}),
       {},
       {{1, LeftOutReason::Deselected}},
       false},
  };
  const CurveSteps steps;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SiteResult r = ComputeSiteResult(c.table, steps);
    EXPECT_EQ(r.sampleCount, c.table.SampleCount());
    EXPECT_EQ(r.contributions.size(), c.table.samples.size());
    EXPECT_EQ(r.entered, c.entered);
    ASSERT_EQ(r.leftOut.size(), c.leftOut.size());
    for (std::size_t k = 0; k < c.leftOut.size(); ++k) {
      EXPECT_EQ(r.leftOut[k].sample, c.leftOut[k].sample);
      EXPECT_EQ(r.leftOut[k].reason, c.leftOut[k].reason);
    }
    EXPECT_EQ(r.sums.Count, r.EnteredCount());
    EXPECT_EQ(r.mean.Count, r.EnteredCount());
    EXPECT_EQ(r.uncertainty.cone.size(), c.curves ? steps.Steps().size() : 0u);
    EXPECT_EQ(r.uncertainty.band.size(), c.curves ? steps.Steps().size() : 0u);
  }
}

// A sample left out counts for nothing: the result equals that of the site
// without it, to the bit.
TEST(ComputeSiteResult, LeftOutSamplesDoNotChangeTheMean) {
  const CurveSteps steps;
  const SiteResult with = ComputeSiteResult(TableOf({MakeSample(kFirst), MakeSample(kThird, false),
                                                     MakeSample(kNoTensor), MakeSample(kSecond)}),
                                            steps);
  const SiteResult without =
      ComputeSiteResult(TableOf({MakeSample(kFirst), MakeSample(kSecond)}), steps);
  ASSERT_TRUE(with.mean.Defined);
  EXPECT_EQ(with.mean.MeanTensor.xx, without.mean.MeanTensor.xx);
  EXPECT_EQ(with.mean.MeanTensor.yz, without.mean.MeanTensor.yz);
  EXPECT_EQ(with.mean.ComponentDeviations.xz, without.mean.ComponentDeviations.xz);
  EXPECT_EQ(with.mean.Shown[0], without.mean.Shown[0]);
  EXPECT_EQ(with.uncertainty.range.coneMax, without.uncertainty.range.coneMax);
  EXPECT_EQ(with.uncertainty.range.bandMin, without.uncertainty.range.bandMin);
}

// The ranges are the extremes of the curves' own half-angles.
TEST(ComputeSiteResult, RangesAreTheExtremesOfTheCurves) {
  const SiteResult r = ComputeSiteResult(
      TableOf({MakeSample(kFirst), MakeSample(kSecond), MakeSample(kThird)}), CurveSteps());
  const auto extremes = [](const std::vector<CurveDirection>& curve, float& lo, float& hi) {
    lo = hi = static_cast<float>(static_cast<double>(curve.front().psi) * kRadToDeg);
    for (const CurveDirection& d : curve) {
      const float deg = static_cast<float>(static_cast<double>(d.psi) * kRadToDeg);
      lo = std::min(lo, deg);
      hi = std::max(hi, deg);
    }
  };
  UncertaintyRange want;
  extremes(r.uncertainty.cone, want.coneMin, want.coneMax);
  extremes(r.uncertainty.band, want.bandMin, want.bandMax);
  EXPECT_EQ(r.uncertainty.range.coneMin, want.coneMin);
  EXPECT_EQ(r.uncertainty.range.coneMax, want.coneMax);
  EXPECT_EQ(r.uncertainty.range.bandMin, want.bandMin);
  EXPECT_EQ(r.uncertainty.range.bandMax, want.bandMax);
  EXPECT_LT(r.uncertainty.range.coneMin, r.uncertainty.range.coneMax);
}

}  // namespace
}  // namespace tensavg
