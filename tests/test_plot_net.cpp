// The projection, pixel sizes, the float loops of the net and the empty net.
#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <vector>

#include "plot/net.h"
#include "screen/net_redraw.h"
#include "test_plot_support.h"

namespace tensavg {
namespace {

using testing::NetDisplay;
using testing::RoundedPixelOf;

TEST(ProjectToNet, KnownDirections) {
  struct Case {
    float declination, inclination, x, y;
  };
  const Case cases[] = {
      {0, 0, 0, 1},
      {90, 0, 1, 0},
      {180, 45, 0, -0.5411961f},
      {45, 60, 0.2588190f, 0.2588190f},
      {270, 30, -0.7071068f, 0},
      {270, -30, -0.7071068f, 0},          // upward: mirrored, not turned round
      {10, 95, -0.0107119f, -0.0607500f},  // beyond vertical: past the centre
      {0, 90, 0, 0},
      {237, 90, 0, 0},
  };
  for (const Case& c : cases) {
    const NetPoint p = ProjectToNet(c.declination, c.inclination);
    EXPECT_NEAR(p.x, c.x, 1e-7) << c.declination << "/" << c.inclination;
    EXPECT_NEAR(p.y, c.y, 1e-7) << c.declination << "/" << c.inclination;
  }
}

TEST(PixelSize, UnderTheProgramWindow) {
  NetDisplay net;
  EXPECT_NEAR(PixelWidth(net.display, 5), 0.0250391f, 1e-7);
  EXPECT_NEAR(PixelHeight(net.display, 5), -0.0250522f, 1e-7);
  EXPECT_NEAR(PixelWidth(net.display, 1), 3.2 / 639, 1e-7);
}

// The loops run in float and stop once the running value passes the bound;
// an exact count here guards against a double loop variable or a "<".
TEST(ForEachFloatStep, PointCounts) {
  struct Case {
    float first, last, step;
    int count;
  };
  const Case cases[] = {
      {0, kFullTurn, kTraceStep, 241},  // plane trace
      {0, kFullTurn, kCurveStep, 721},  // uncertainty curves
      {28, 32, kDashStep, 17},          // geographic dash, declination
      {117, 123, kDashStep, 25},        // specimen dash, declination
      {9.5f, 10.5f, kDashStep, 5},      // either dash, inclination
      {1, 0, kDashStep, 0},
  };
  for (const Case& c : cases) {
    std::vector<float> seen;
    const int n = ForEachFloatStep(c.first, c.last, c.step, [&](float v) { seen.push_back(v); });
    EXPECT_EQ(n, c.count) << c.first << ".." << c.last << " by " << c.step;
    ASSERT_EQ(static_cast<int>(seen.size()), c.count);
    if (c.count == 0) continue;
    EXPECT_EQ(seen.front(), c.first);
    EXPECT_LE(seen.back(), c.last);
    EXPECT_GT(seen.back() + c.step, c.last);
  }
}

// A declination read as 1E30 once made a dash loop run for ever: the step no
// longer changes the running value, so the loop must stop.
TEST(ForEachFloatStep, StopsWhenTheStepCannotAdvance) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(ForEachFloatStep(1e30f - 2, 1e30f + 2, kDashStep, [](float) {}), 1);
  EXPECT_EQ(ForEachFloatStep(-inf, inf, kDashStep, [](float) {}), 1);
  EXPECT_EQ(ForEachFloatStep(nan, 1, kDashStep, [](float) {}), 0);
  EXPECT_EQ(ForEachFloatStep(0, nan, kDashStep, [](float) {}), 0);
}

// Pixel columns 240 to 639 and rows 40 to 439 under the program's window.
constexpr int kSquareLeft = 240, kSquareRight = 639, kSquareTop = 40, kSquareBottom = 439;

bool WhiteNear(const NetDisplay& net, int column, int row) {
  for (int dc = -1; dc <= 1; ++dc) {
    for (int dr = -1; dr <= 1; ++dr) {
      if (net.At(column + dc, row + dr) == kWhite) return true;
    }
  }
  return false;
}

TEST(DrawNetFrame, ClearsTheSquareOnly) {
  NetDisplay net;
  net.display.DrawLine(kWorldX1, kWorldY1, kWorldX2, kWorldY2, kWhite, LineMode::FilledBox);
  DrawNetFrame(net.display);
  EXPECT_EQ(net.At(kSquareLeft - 1, 200), kWhite);
  EXPECT_EQ(net.At(300, kSquareTop - 1), kWhite);
  EXPECT_EQ(net.At(300, kSquareBottom + 1), kWhite);
  for (int c : {kSquareLeft, kSquareRight}) {
    for (int r : {kSquareTop, kSquareBottom}) EXPECT_EQ(net.At(c, r), kBlack) << c << "," << r;
  }
  // No diameters: halfway out along north and east is empty.
  const auto [nc, nr] = RoundedPixelOf(0, 0.5f);
  const auto [ec, er] = RoundedPixelOf(0.5f, 0);
  EXPECT_EQ(net.At(nc, nr), kBlack);
  EXPECT_EQ(net.At(ec, er), kBlack);
}

TEST(DrawNetFrame, PrimitiveCircle) {
  NetDisplay net;
  DrawNetFrame(net.display);
  for (int k = 0; k < 16; ++k) {
    const double a = k * kPi / 8;
    const auto [c, r] =
        RoundedPixelOf(static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a)));
    EXPECT_TRUE(WhiteNear(net, c, r)) << "at " << k * 22.5 << " degrees";
    const auto [ic, ir] = RoundedPixelOf(static_cast<float>(0.97 * std::sin(a)),
                                         static_cast<float>(0.97 * std::cos(a)));
    EXPECT_EQ(net.At(ic, ir), kBlack) << "inside at " << k * 22.5 << " degrees";
  }
}

// Horizontal ticks on the north-south diameter, vertical ones on the
// east-west diameter, at inclinations 30 and 60 on both sides, and a cross at
// the centre; each 5 pixels to either side of its centre.
TEST(DrawNetFrame, TickMarks) {
  NetDisplay net;
  DrawNetFrame(net.display);
  struct Tick {
    float x, y;
    bool horizontal;
  };
  const Tick ticks[] = {
      {0, 0.7071068f, true},   {0, -0.7071068f, true}, {0, 0.3660254f, true},
      {0, -0.3660254f, true},  {0, 0, true},           {0.7071068f, 0, false},
      {-0.7071068f, 0, false}, {0.3660254f, 0, false}, {-0.3660254f, 0, false},
      {0, 0, false},
  };
  for (const Tick& t : ticks) {
    const auto [c, r] = RoundedPixelOf(t.x, t.y);
    for (int k = -4; k <= 4; ++k) {
      const int column = t.horizontal ? c + k : c;
      const int row = t.horizontal ? r : r + k;
      EXPECT_EQ(net.At(column, row), kWhite) << t.x << "," << t.y << " offset " << k;
    }
    for (int k : {-7, 7}) {
      const int column = t.horizontal ? c + k : c;
      const int row = t.horizontal ? r : r + k;
      EXPECT_EQ(net.At(column, row), kBlack) << t.x << "," << t.y << " beyond " << k;
    }
  }
}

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
