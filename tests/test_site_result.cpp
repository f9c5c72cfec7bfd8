// The site's result: which samples enter the mean and why the others are
// left out, and that the mean and its curves come from exactly those.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "site/site_result.h"
#include "test_plot_support.h"
#include "test_stats_fixtures.h"

namespace tensavg {
namespace {

using testing::MakeSample;
using testing::PerpendicularMeasurement;

// Feeds hand-built and random sample tables through ComputeSiteResult and follows them from
// selection to result: a sample is entered or left out with a reason, the entered ones are summed
// into a mean, and the curves, ranges and optional statistics rest on those same samples. Expected
// values come from written tables, from a second call with other settings or detail, or from
// ComputeSiteStats called directly. The constants below are read-only inputs shared between tests,
// and no test leaves state behind for another, so their order does not matter.
const Measurement kFirst = PerpendicularMeasurement(30, 10, 15, 1.10f, 1.00f, 0.90f);
const Measurement kSecond = PerpendicularMeasurement(45, 20, 40, 1.05f, 1.00f, 0.90f);
const Measurement kThird = PerpendicularMeasurement(200, 50, 70, 1.2f, 1.1f, 0.7f);
const Measurement kNoTensor = PerpendicularMeasurement(10, 10, 10, 0, 0, 0);  // Km = 0

SampleTable TableOf(std::vector<Sample> samples) {
  SampleTable t;
  t.samples = std::move(samples);
  return t;
}

// An expected exclusion. The sample number counts from 1 in table order and includes the samples
// left out, so in a table of four with the middle two excluded the numbers are 2 and 3, and the
// last sample still enters as 4.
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
    // Whether the cone and band are expected. They need a defined mean, which takes at least two
    // entered samples.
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
    // By default there is one contribution per table row, left-out samples included, so this
    // compares with the table and not with the entered count.
    EXPECT_EQ(r.contributions.size(), c.table.samples.size());
    EXPECT_EQ(r.entered, c.entered);
    // Fatal on a mismatch, because the loop below indexes r.leftOut by the expected length.
    ASSERT_EQ(r.leftOut.size(), c.leftOut.size());
    for (std::size_t k = 0; k < c.leftOut.size(); ++k) {
      EXPECT_EQ(r.leftOut[k].sample, c.leftOut[k].sample);
      EXPECT_EQ(r.leftOut[k].reason, c.leftOut[k].reason);
    }
    // The counts are kept even where no mean is defined: the single-sample case expects 1 in both,
    // and the empty site 0.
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
  // Without a defined mean on this side the comparisons below could pass on default values alone.
  ASSERT_TRUE(with.mean.Defined);
  EXPECT_EQ(with.mean.MeanTensor.xx, without.mean.MeanTensor.xx);
  EXPECT_EQ(with.mean.MeanTensor.yz, without.mean.MeanTensor.yz);
  EXPECT_EQ(with.mean.ComponentDeviations.xz, without.mean.ComponentDeviations.xz);
  EXPECT_EQ(with.mean.Shown[0], without.mean.Shown[0]);
  EXPECT_EQ(with.uncertainty.range.coneMax, without.uncertainty.range.coneMax);
  EXPECT_EQ(with.uncertainty.range.bandMin, without.uncertainty.range.bandMin);
}

// The report's path keeps no sample's parameters; everything else must be the
// screen's result to the bit: the samples entered and left out and why, the
// sums, the mean, the ranges and the statistics, on sites with deselected and
// degenerate samples, under both rules.
TEST(ComputeSiteResult, CountsOnlyIsTheScreensResultWithoutTheSamples) {
  // The fixed seed makes a failing site number reproducible from run to run.
  std::mt19937 rng(16);
  // Tenths of a degree, so the angles run from -90.0 to 360.0. A pick has twenty equally likely
  // values, which set the shares of degenerate and deselected samples below.
  std::uniform_int_distribution<int> tenths(-900, 3600), pick(0, 19);
  std::uniform_real_distribution<float> k(0.8f, 1.2f);
  const auto angle = [&] { return static_cast<float>(tenths(rng)) / 10.0f; };
  const CurveSteps steps;
  for (int site = 0; site < 40; ++site) {
    std::vector<Sample> samples;
    // Mixes small and large sites, from 1 to 49 samples: site 0 gives 1 + 0 + 0 = 1, which has no
    // mean, site 1 gives 1 + 1 + 20 = 22, and site 8 gives 1 + 8 + 40 = 49.
    const int count = 1 + site % 9 + (site % 3) * 20;
    for (int n = 0; n < count; ++n) {
      // Braced initialisers are evaluated left to right, so the random draws reach the fields in a
      // fixed order. Function arguments in parentheses would not guarantee that.
      Measurement m{angle(), angle(), k(rng), angle(), angle(), k(rng), angle(), angle(), k(rng)};
      // Drawn once and tested against four values, so a sample gets at most one defect: about one
      // in five is degenerate in some way and the rest stay as drawn.
      const int p = pick(rng);
      if (p == 0) m = kNoTensor;
      if (p == 1) m.K3 = m.K1;  // L + F = 0: no indices
      if (p == 2) m.K1 = 0;
      if (p == 3) m.K2 = std::numeric_limits<float>::quiet_NaN();
      // Selected for picks 3 to 19, so about 15 in 100 are deselected, independently of the defect
      // chosen above.
      samples.push_back(MakeSample(m, pick(rng) > 2));
    }
    const SampleTable table = TableOf(samples);
    SiteSettings settings;
    settings.rule = site % 2 ? Normalisation::Trace : Normalisation::K1;
    // Together with the rule, this runs through the four combinations in every four sites: 0 is K1
    // with statistics, 1 Trace with, 2 K1 without, 3 Trace without.
    settings.stats = site % 4 < 2;
    const SiteResult screen = ComputeSiteResult(table, steps, settings, 1, CurveDetail::RangesOnly);
    const SiteResult report = ComputeSiteResult(table, steps, settings, 1, CurveDetail::RangesOnly,
                                                SampleDetail::CountsOnly);
    SCOPED_TRACE(site);
    EXPECT_TRUE(report.contributions.empty());
    EXPECT_EQ(report.entered, screen.entered);
    ASSERT_EQ(report.leftOut.size(), screen.leftOut.size());
    for (std::size_t i = 0; i < screen.leftOut.size(); ++i) {
      EXPECT_EQ(report.leftOut[i].sample, screen.leftOut[i].sample);
      EXPECT_EQ(report.leftOut[i].reason, screen.leftOut[i].reason);
    }
    // Compares bytes instead of values, so a NaN matches an identical NaN and a zero of the other
    // sign counts as a difference. Any padding inside the struct is compared too.
    EXPECT_EQ(std::memcmp(&report.sums, &screen.sums, sizeof screen.sums), 0);
    const SiteMean &a = report.mean, &b = screen.mean;
    EXPECT_EQ(a.Count, b.Count);
    EXPECT_EQ(a.Defined, b.Defined);
    EXPECT_EQ(std::memcmp(&a.MeanTensor, &b.MeanTensor, sizeof a.MeanTensor), 0);
    EXPECT_EQ(
        std::memcmp(&a.ComponentDeviations, &b.ComponentDeviations, sizeof a.ComponentDeviations),
        0);
    EXPECT_EQ(std::memcmp(a.Shown, b.Shown, sizeof a.Shown), 0);
    EXPECT_EQ(std::memcmp(&report.uncertainty.range, &screen.uncertainty.range,
                          sizeof screen.uncertainty.range),
              0);
    // Both must agree on having statistics before either is dereferenced. Sites that did not ask
    // for them, or have no mean, are expected to match as empty.
    ASSERT_EQ(report.stats.has_value(), screen.stats.has_value());
    if (screen.stats) {
      EXPECT_EQ(report.stats->count, screen.stats->count);
      EXPECT_EQ(report.stats->kmean, screen.stats->kmean);
    }
  }
}

// The ranges are the extremes of the curves' own half-angles, also when the
// curves themselves are not kept.
TEST(ComputeSiteResult, RangesAreTheExtremesOfTheCurves) {
  const SampleTable table = TableOf({MakeSample(kFirst), MakeSample(kSecond), MakeSample(kThird)});
  const SiteResult r = ComputeSiteResult(table, CurveSteps());
  // The default settings and position 1 are spelled out only to reach the detail argument behind
  // them.
  const SiteResult rangesOnly =
      ComputeSiteResult(table, CurveSteps(), {}, 1, CurveDetail::RangesOnly);
  // Needs a non-empty curve, since the first direction seeds both ends. The conversion multiplies
  // in double and rounds to float once per direction, before comparing; rounding elsewhere could
  // miss the exact equality checked below.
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
  // Guards against a range collapsed to one value, for which swapped ends would go unnoticed.
  EXPECT_LT(r.uncertainty.range.coneMin, r.uncertainty.range.coneMax);

  EXPECT_TRUE(rangesOnly.uncertainty.cone.empty());
  EXPECT_TRUE(rangesOnly.uncertainty.band.empty());
  EXPECT_EQ(rangesOnly.uncertainty.range.coneMin, want.coneMin);
  EXPECT_EQ(rangesOnly.uncertainty.range.coneMax, want.coneMax);
  EXPECT_EQ(rangesOnly.uncertainty.range.bandMin, want.bandMin);
  EXPECT_EQ(rangesOnly.uncertainty.range.bandMax, want.bandMax);
}

// The angle between two axes given in degrees, from the cross product (well
// conditioned for small angles).
double AngleDegrees(double d1, double i1, double d2, double i2) {
  constexpr double r = std::numbers::pi / 180;
  // Unit vectors with x north, y east and z down, from declination and inclination.
  const double a[3] = {std::cos(d1 * r) * std::cos(i1 * r), std::sin(d1 * r) * std::cos(i1 * r),
                       std::sin(i1 * r)};
  const double b[3] = {std::cos(d2 * r) * std::cos(i2 * r), std::sin(d2 * r) * std::cos(i2 * r),
                       std::sin(i2 * r)};
  const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                       a[0] * b[1] - a[1] * b[0]};
  // Rounding can lift the sine just above 1, where asin would return NaN, hence the cap. The
  // result stays within 0 to 90 degrees and ignores an axis's sense: declinations 0 and 180 at
  // inclination 0 give practically 0.
  return std::asin(std::min(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), 1.0)) / r;
}

// The mean the screen forms (in float) under each normalisation is the
// published mean of that normalisation, and the statistics beside it take the
// same samples and the same rule.
TEST(ComputeSiteResult, BothNormalisationsGiveTheirPublishedMeans) {
  struct Case {
    const char* name;
    std::span<const Measurement> site;
    Normalisation rule;
    float shown[3];
    // Declination and inclination in degrees, in the same order as the shown values.
    float axes[3][2];
  };
  const Case cases[] = {
      {"A trace",
       fixtures::kSiteA,
       Normalisation::Trace,
       {1020.3098f, 996.4079f, 959.0873f},
       {{35.5267f, 12.4682f}, {129.7741f, 18.5185f}, {273.4133f, 67.4157f}}},
      {"A K1",
       fixtures::kSiteA,
       Normalisation::K1,
       {1020.3064f, 996.4095f, 959.0891f},
       {{35.5297f, 12.4671f}, {129.7765f, 18.5175f}, {273.4167f, 67.4172f}}},
      {"B trace",
       fixtures::kSiteB,
       Normalisation::Trace,
       {399.7834f, 397.3024f, 382.6291f},
       {{120.8515f, 9.3903f}, {6.8540f, 67.8719f}, {214.2737f, 19.8470f}}},
      {"B K1",
       fixtures::kSiteB,
       Normalisation::K1,
       {399.7816f, 397.3033f, 382.6302f},
       {{120.8446f, 9.3839f}, {6.8571f, 67.8778f}, {214.2637f, 19.8436f}}},
  };
  const CurveSteps steps;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Sample> samples;
    for (const Measurement& m : c.site) samples.push_back(MakeSample(m));
    SiteSettings settings;
    settings.rule = c.rule;
    settings.stats = true;
    const SiteResult r = ComputeSiteResult(TableOf(samples), steps, settings);
    ASSERT_TRUE(r.mean.Defined);
    for (int k = 0; k < 3; ++k) {
      // The tolerance is relative and tight enough to tell the two rules apart: for site A the
      // largest value may be off by about 0.0020, while Trace and K1 differ there by 1020.3098 -
      // 1020.3064 = 0.0034.
      EXPECT_NEAR(r.mean.Shown[k], c.shown[k], 2e-6 * c.shown[k]) << k;
      // The float mean's axes lie within 0.002 degree of the published ones.
      EXPECT_LT(AngleDegrees(r.mean.axes[k].D, r.mean.axes[k].I, c.axes[k][0], c.axes[k][1]), 0.002)
          << k;
    }
    ASSERT_TRUE(r.stats.has_value());
    // The reference takes the measurements directly, without a bootstrap, so the checks below also
    // show that the table passed on the same samples and rule.
    const SiteStats expected = ComputeSiteStats(c.site, c.rule, std::nullopt, 0);
    EXPECT_EQ(r.stats->count, expected.count);
    EXPECT_EQ(r.stats->shape.pj, expected.shape.pj);
    EXPECT_FALSE(r.stats->bootstrap.has_value());
  }
}

TEST(ComputeSiteResult, StatisticsOnlyWhenAskedAndOfTheEnteredSamples) {
  const CurveSteps steps;
  // Five rows of which three enter: the second has no tensor and the fourth is deselected. The
  // fifth repeats the fourth's measurement but is selected, so the flag decides and not the
  // values.
  const SampleTable table = TableOf({MakeSample(kFirst), MakeSample(kNoTensor), MakeSample(kSecond),
                                     MakeSample(kThird, false), MakeSample(kThird)});
  EXPECT_FALSE(ComputeSiteResult(table, steps).stats.has_value());
  SiteSettings settings;
  settings.stats = true;
  settings.bootstrap = BootstrapOptions{BootstrapKind::Simple, 50, 7};
  const SiteResult r = ComputeSiteResult(table, steps, settings, 3);
  ASSERT_TRUE(r.stats.has_value());
  EXPECT_EQ(r.stats->count, r.EnteredCount());
  EXPECT_EQ(r.stats->count, 3);
  ASSERT_TRUE(r.stats->hext.has_value());
  // Hext's degrees of freedom confirm the sample count: six components per sample less the six of
  // the mean, 6 * 3 - 6 = 12. Counting one left-out sample would give 18.
  EXPECT_EQ(r.stats->hext->nf, 12);
  // The bootstrap runs on the stream of the site's position.
  const std::vector<Measurement> entered = {kFirst, kSecond, kThird};
  // The site position counts from 1 and the stream from 0, so position 3 above pairs with stream 2
  // here. Settings left its rule at the default, which this call expects to be K1.
  const SiteStats direct = ComputeSiteStats(entered, Normalisation::K1, settings.bootstrap, 2);
  ASSERT_TRUE(r.stats->bootstrap && direct.bootstrap);
  // Exact equality works as a check on the stream, since the same samples resampled from the same
  // random numbers give the same ellipse.
  EXPECT_EQ(r.stats->bootstrap->axis[0].ellipse.zeta, direct.bootstrap->axis[0].ellipse.zeta);
  // A site of one sample has no mean and no statistics.
  EXPECT_FALSE(ComputeSiteResult(TableOf({MakeSample(kFirst)}), steps, settings).stats.has_value());
}

// A reader's tensor, kept in double beside the principal values, is what the
// statistics take: the same as the principal values' own tensor up to their
// float rounding, and followed exactly where it is given.
TEST(ComputeSiteResult, StatisticsTakeTheTensorAsRead) {
  const CurveSteps steps;
  SiteSettings settings;
  settings.stats = true;
  for (const Normalisation rule : {Normalisation::K1, Normalisation::Trace}) {
    settings.rule = rule;
    std::vector<Sample> samples = {MakeSample(kFirst), MakeSample(kSecond), MakeSample(kThird)};
    const SiteResult fromAxes = ComputeSiteResult(TableOf(samples), steps, settings);
    // From here on the samples carry a tensor of their own in double. The first result was formed
    // before this loop and so rests on the principal values.
    for (Sample& sample : samples) sample.tensor = TensorFromMeasurement(sample.ani);
    const SiteResult fromTensors = ComputeSiteResult(TableOf(samples), steps, settings);
    ASSERT_TRUE(fromAxes.stats && fromTensors.stats);
    EXPECT_EQ(fromTensors.stats->count, 3);
    EXPECT_NEAR(fromTensors.stats->kmean, fromAxes.stats->kmean, 1e-6 * fromAxes.stats->kmean);
    // Looser than the doubling check below, because this one compares a path through float
    // principal values with one in double.
    EXPECT_NEAR(*fromTensors.stats->shape.pj, *fromAxes.stats->shape.pj, 1e-5);

    // Twice each tensor: the same normalised mean, twice the Km.
    for (Sample& sample : samples) {
      SymTensor& t = *sample.tensor;
      // The values must follow SymTensor's field order, diagonal first. The mean's Tensor6 is
      // ordered differently: xx, xy, xz, yy, yz, zz.
      t = {2 * t.xx, 2 * t.yy, 2 * t.zz, 2 * t.xy, 2 * t.yz, 2 * t.xz};
    }
    const SiteResult doubled = ComputeSiteResult(TableOf(samples), steps, settings);
    ASSERT_TRUE(doubled.stats);
    // The principal values in the samples were not doubled, so statistics still reading them would
    // miss this by half. Doubling is exact in binary floating point, which allows so small a
    // tolerance.
    EXPECT_NEAR(doubled.stats->kmean, 2 * fromTensors.stats->kmean, 1e-12 * doubled.stats->kmean);
    EXPECT_NEAR(*doubled.stats->shape.pj, *fromTensors.stats->shape.pj, 1e-12);
  }
}

}  // namespace
}  // namespace tensavg
