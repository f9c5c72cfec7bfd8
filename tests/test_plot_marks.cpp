// The marks of a sample: plane trace, K1 dashes and K1 square.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "plot/net.h"
#include "plot/sample_marks.h"
#include "test_plot_support.h"

namespace tensavg {
namespace {

using testing::DrawSample;
using testing::MakeSample;
using testing::NetDisplay;
using testing::PerpendicularMeasurement;
using testing::RoundedPixelOf;

std::vector<SampleDot> DotsOf(const Sample& s) {
  return SampleDots(s, SampleParameters(s.ani), SampleTensor(s.ani));
}

std::vector<SampleDot> DotsOf(const std::vector<SampleDot>& dots, SampleMark mark) {
  std::vector<SampleDot> out;
  std::copy_if(dots.begin(), dots.end(), std::back_inserter(out),
               [&](const SampleDot& d) { return d.mark == mark; });
  return out;
}

Measurement WithValues(Measurement m, const float (&k)[3]) {
  m.K1 = k[0];
  m.K2 = k[1];
  m.K3 = k[2];
  return m;
}

double Distance(NetPoint a, NetPoint b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// Pixels that differ between two frames.
int ChangedPixels(const Frame& a, const Frame& b) {
  int n = 0;
  for (std::size_t k = 0; k < a.pixels.size(); ++k) n += a.pixels[k] != b.pixels[k];
  return n;
}

void ExpectSquareAt(const NetDisplay& net, NetPoint k1) {
  const auto [c, r] = RoundedPixelOf(k1.x, k1.y);
  for (int dc = -1; dc <= 1; ++dc) {
    for (int dr = -1; dr <= 1; ++dr) EXPECT_EQ(net.At(c + dc, r + dr), kWhite);
  }
}

// The dominant feature is white, the other dark grey; on the screen each dot
// has its mark's colour wherever no later mark of the sample covers it.
TEST(SampleMarks, ColoursFollowTheShape) {
  struct Case {
    const char* name;
    const float (&values)[3];
    FabricShape shape;
    int plane, axis;
  };
  const Case cases[] = {
      {"prolate", testing::kProlate, FabricShape::Prolate, kDarkGrey, kWhite},
      {"oblate", testing::kOblate, FabricShape::Oblate, kWhite, kDarkGrey},
      {"neutral", testing::kNeutral, FabricShape::Neutral, kWhite, kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlaneColour(c.shape), c.plane);
    EXPECT_EQ(AxisColour(c.shape), c.axis);
    const Sample s =
        MakeSample(WithValues(PerpendicularMeasurement(30, 40, 20, 0, 0, 0), c.values));
    ASSERT_EQ(SampleParameters(s.ani).shape, c.shape);

    NetDisplay net;
    DrawSample(net.display, s);
    const std::vector<SampleDot> dots = DotsOf(s);
    const NetPoint k1 = ProjectToNet(s.ani.D1, s.ani.I1);
    int traceChecked = 0, dashChecked = 0;
    for (const SampleDot& d : dots) {
      const bool trace = d.mark == SampleMark::Trace;
      EXPECT_EQ(d.colour, trace ? c.plane : c.axis);
      // Away from K1 nothing of the sample covers the trace.
      if (trace && Distance(d.at, k1) > 0.1) {
        const auto [col, row] = RoundedPixelOf(d.at.x, d.at.y);
        EXPECT_EQ(net.At(col, row), c.plane);
        ++traceChecked;
      }
      // The specimen dash is drawn last and spans the geographic one.
      if (d.mark == SampleMark::SpecimenDash && Distance(d.at, k1) > 0.02) {
        const auto [col, row] = RoundedPixelOf(d.at.x, d.at.y);
        EXPECT_EQ(net.At(col, row), c.axis);
        ++dashChecked;
      }
    }
    EXPECT_GT(traceChecked, 50);
    EXPECT_GT(dashChecked, 10);
    ExpectSquareAt(net, k1);
  }
}

// Only the square: an unselected sample, and selected ones whose shape or
// tensor is undefined.
TEST(SampleMarks, SquareOnly) {
  const Measurement prolate =
      WithValues(PerpendicularMeasurement(200, 25, 0, 0, 0, 0), testing::kProlate);
  const Sample cases[] = {
      MakeSample(prolate, false),
      MakeSample(WithValues(prolate, {1, 1, 1})),     // isotropic: no shape
      MakeSample(WithValues(prolate, {0, 1, 0.9f})),  // K1 = 0: a shape but no tensor
  };
  for (const Sample& s : cases) {
    SCOPED_TRACE(s.ani.K1);
    EXPECT_TRUE(DotsOf(s).empty());
    NetDisplay blank, net;
    DrawSample(net.display, s);
    EXPECT_EQ(ChangedPixels(blank.frame(), net.frame()), 9);
    ExpectSquareAt(net, ProjectToNet(s.ani.D1, s.ani.I1));
  }
}

// The dots each loop puts down: 241 values of t, 17 x 5 and 25 x 5 dash
// points, fewer where they leave the lower hemisphere.
TEST(SampleMarks, DotCounts) {
  struct Case {
    const char* name;
    Measurement m;
    int trace, geographic, specimen;  // -1: not checked
  };
  const Case cases[] = {
      // K1 and K2 horizontal: the whole trace lies on the primitive and is drawn.
      {"horizontal plane", {30, 0, 1.1f, 120, 0, 1.0f, 0, 90, 0.9f}, 241, 17 * 3, 25 * 3},
      {"steep K1", WithValues(PerpendicularMeasurement(30, 45, 10, 0, 0, 0), testing::kProlate), -1,
       85, 125},
      // K1 just above the horizontal: only the rows at 0 and 0.25 remain.
      {"upward K1",
       WithValues(PerpendicularMeasurement(30, -0.25f, 10, 0, 0, 0), testing::kProlate), -1, 17 * 2,
       25 * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<SampleDot> dots = DotsOf(MakeSample(c.m));
    if (c.trace >= 0) {
      EXPECT_EQ(DotsOf(dots, SampleMark::Trace).size(), c.trace);
    }
    EXPECT_EQ(DotsOf(dots, SampleMark::GeographicDash).size(), c.geographic);
    EXPECT_EQ(DotsOf(dots, SampleMark::SpecimenDash).size(), c.specimen);
  }
}

TEST(SampleMarks, UpwardK1SquareIsMirrored) {
  const Sample s =
      MakeSample(WithValues(PerpendicularMeasurement(30, -0.25f, 10, 0, 0, 0), testing::kProlate));
  NetDisplay net;
  DrawSample(net.display, s);
  ExpectSquareAt(net, ProjectToNet(30, 0.25f));
}

// K3 horizontal makes the K1-K2 plane vertical: the trace is a diameter.
TEST(SampleMarks, VerticalPlaneTraceCrossesTheNet) {
  const Sample s =
      MakeSample(WithValues(PerpendicularMeasurement(0, 30, 90, 0, 0, 0), testing::kProlate));
  ASSERT_NEAR(s.ani.I3, 0, 1e-4);
  const std::vector<SampleDot> trace = DotsOf(DotsOf(s), SampleMark::Trace);
  ASSERT_FALSE(trace.empty());
  float lowest = 1, highest = -1;
  for (const SampleDot& d : trace) {
    EXPECT_NEAR(d.at.x, 0, 1e-3);
    lowest = std::min(lowest, d.at.y);
    highest = std::max(highest, d.at.y);
  }
  EXPECT_LT(lowest, -0.99f);
  EXPECT_GT(highest, 0.99f);
}

// With both orientation angles 0 the specimen frame is the geographic one:
// the specimen dash covers the geographic dash and a degree more each way.
TEST(SampleMarks, SpecimenDashWithoutOrientation) {
  const Sample s = MakeSample(
      WithValues(PerpendicularMeasurement(123.4f, 35.6f, 10, 0, 0, 0), testing::kProlate));
  const std::vector<SampleDot> dots = DotsOf(s);
  const std::vector<SampleDot> geographic = DotsOf(dots, SampleMark::GeographicDash);
  const std::vector<SampleDot> specimen = DotsOf(dots, SampleMark::SpecimenDash);
  ASSERT_EQ(geographic.size(), 85u);
  ASSERT_EQ(specimen.size(), 125u);
  for (std::size_t k = 0; k < geographic.size(); ++k) {
    // Specimen column j + 4 is geographic column j.
    EXPECT_LT(Distance(geographic[k].at, specimen[k + 20].at), 1e-5) << k;
  }
  EXPECT_LT(Distance(specimen.front().at, ProjectToNet(123.4f - 3, 35.6f - 0.5f)), 1e-5);
  EXPECT_LT(Distance(specimen.back().at, ProjectToNet(123.4f + 3, 35.6f + 0.5f)), 1e-5);
}

// Into the specimen frame by a turn of -Orient1 and a tilt of -Orient2, back
// by one rotation: the dash stays centred on K1 but runs along the specimen
// frame's small circle, not the geographic one.
TEST(SampleMarks, SpecimenDashWithOrientation) {
  const Sample s = MakeSample(
      WithValues(PerpendicularMeasurement(123.4f, 35.6f, 10, 0, 0, 0), testing::kProlate), true, 40,
      25);
  const std::vector<SampleDot> specimen = DotsOf(DotsOf(s), SampleMark::SpecimenDash);
  ASSERT_EQ(specimen.size(), 125u);
  const NetPoint k1 = ProjectToNet(123.4f, 35.6f);
  EXPECT_LT(Distance(specimen[12 * 5 + 2].at, k1), 1e-4);  // middle column, middle row
  EXPECT_GT(Distance(specimen.front().at, ProjectToNet(123.4f - 3, 35.6f - 0.5f)), 5e-3);
}

}  // namespace
}  // namespace tensavg
