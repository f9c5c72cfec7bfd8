// The full redraw of the net: the samples' marks, the mean panel and the
// uncertainty curves, all from the site's result.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "plot/net.h"
#include "plot/sample_marks.h"
#include "plot/uncertainty.h"
#include "screen/net_redraw.h"
#include "screen/sample_panels.h"
#include "test_plot_support.h"

namespace tensavg {
namespace {

using testing::DrawSample;
using testing::kFirst;
using testing::kSecond;
using testing::kThird;
using testing::MakeSample;
using testing::NetDisplay;
using testing::PerpendicularMeasurement;
using testing::PointsOf;
using testing::RoundedPixelOf;
using testing::TableOf;

// The net area as the redraw would leave it without any curve.
Frame WithoutCurves(const SampleTable& table, const SiteMean& mean) {
  NetDisplay net;
  DrawNetFrame(net.display);
  for (const Sample& s : table.samples) DrawSample(net.display, s);
  ShowMeanPanel(net.display, mean);
  return net.frame();
}

// Identical samples: no scatter, so the cone is one dot on the mean K1 axis
// and the band lies on the mean plane's trace.
TEST(NetRedraw, IdenticalSamplesCollapseTheCurves) {
  NetDisplay net;
  const SiteResult result =
      NetRedraw(net.display, TableOf({MakeSample(kFirst), MakeSample(kFirst)}), CurveSteps());
  const SiteMean& mean = result.mean;
  ASSERT_EQ(mean.Count, 2);
  const UncertaintyRange r = ComputeMeanUncertainty(mean, CurveSteps()).range;
  EXPECT_EQ(r.coneMax, 0);
  EXPECT_EQ(r.bandMax, 0);
  std::set<std::pair<int, int>> cone;
  for (const CurvePoint& p : PointsOf(mean)) {
    if (p.curve == UncertaintyCurve::Cone) cone.insert(RoundedPixelOf(p.at.x, p.at.y));
  }
  const NetPoint k1 = ProjectToNet(mean.axes[0].D, mean.axes[0].I);
  EXPECT_EQ(cone, (std::set<std::pair<int, int>>{RoundedPixelOf(k1.x, k1.y)}));
}

TEST(NetRedraw, CurvesOnlyWithMoreThanOneSelectedSample) {
  struct Case {
    const char* name;
    SampleTable table;
    int count;
  };
  const Case cases[] = {
      {"none selected", TableOf({MakeSample(kFirst, false), MakeSample(kSecond, false)}), 0},
      {"one selected", TableOf({MakeSample(kFirst), MakeSample(kSecond, false)}), 1},
      {"two selected", TableOf({MakeSample(kFirst), MakeSample(kSecond)}), 2},
      {"two of three",
       TableOf({MakeSample(kFirst), MakeSample(kThird, false), MakeSample(kSecond)}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetDisplay net;
    const SiteResult result = NetRedraw(net.display, c.table, CurveSteps());
    const SiteMean& mean = result.mean;
    EXPECT_EQ(mean.Count, c.count);
    EXPECT_EQ(result.entered.size(), static_cast<std::size_t>(c.count));

    // Every pixel that the curves change is one of their dots.
    const Frame plain = WithoutCurves(c.table, mean);
    std::set<std::pair<int, int>> curvePixels;
    for (const CurvePoint& p : PointsOf(mean)) curvePixels.insert(RoundedPixelOf(p.at.x, p.at.y));
    int changed = 0;
    for (int row = 0; row < kScreenHeight; ++row) {
      for (int column = 0; column < kScreenWidth; ++column) {
        if (net.At(column, row) == plain.At(column, row)) continue;
        ++changed;
        EXPECT_TRUE(curvePixels.count({column, row})) << column << "," << row;
      }
    }
    if (c.count > 1) {
      EXPECT_GT(changed, 200);
    } else {
      EXPECT_EQ(changed, 0);
    }
  }
}

// The net's square on the screen, in pixels.
constexpr int kSquareLeft = 240, kSquareRight = 639, kSquareTop = 40, kSquareBottom = 439;

TEST(NetRedraw, SiteWithoutSamplesShowsOnlyTheFrame) {
  NetDisplay frameOnly, redrawn;
  DrawNetFrame(frameOnly.display);
  redrawn.display.DrawLine(-1, -1, 1, 1, kWhite, LineMode::FilledBox);
  const SiteResult result = NetRedraw(redrawn.display, SampleTable{}, CurveSteps());
  const SiteMean& mean = result.mean;
  EXPECT_EQ(mean.Count, 0);
  for (int r = kSquareTop; r <= kSquareBottom; ++r) {
    for (int c = kSquareLeft; c <= kSquareRight; ++c) {
      ASSERT_EQ(redrawn.At(c, r), frameOnly.At(c, r)) << c << "," << r;
    }
  }
}

}  // namespace
}  // namespace tensavg
