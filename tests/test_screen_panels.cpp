// The sample list, the current-sample panel and the mean panel, read back
// from the text grid of an off-screen display.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "plot/net_constants.h"
#include "screen/sample_panels.h"
#include "tensor/constants.h"
#include "test_host.h"

namespace tensavg {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// An 11-character label: the core right-aligned in six columns, then the
// flag group.
std::string Label(const std::string& core) {
  return std::string(core.size() < 6 ? 6 - core.size() : 0, ' ') + core + "[sma]";
}

Sample MakeSample(std::string label, bool selected = true) {
  Sample s;
  s.SampleLabel = std::move(label);
  s.Selected = selected;
  return s;
}

SampleTable NumberedSamples(int n) {
  SampleTable table;
  for (int i = 1; i <= n; ++i)
    table.samples.push_back(MakeSample(Label("1-S" + std::to_string(i))));
  return table;
}

Sample WithValues(float K1, float K2, float K3) {
  Sample s = MakeSample(Label("1-A1"));
  s.ani = {30.0f, 10.0f, K1, 120.0f, 20.0f, K2, 270.0f, 65.0f, K3};
  return s;
}

// The text padded to the panel width, 29 columns.
std::string Pad(const std::string& text) {
  return text + std::string(29 - text.size(), ' ');
}

class PanelTest : public ::testing::Test {
 protected:
  PanelTest() : display_(host_) {
    display_.SetScreenMode(ScreenMode::Graphics);
    display_.SetWindow(kWorldX1, kWorldY1, kWorldX2, kWorldY2);
  }
  std::string Row(int r) const { return display_.CurrentFrame().TextRow(r); }
  // Fills rows 3 to 29 with a character, to see what a drawing leaves behind.
  void Smear() {
    for (int r = 3; r <= 29; ++r) {
      display_.MoveCursor(r, 1);
      display_.PrintText(std::string(40, '#'), false);
    }
  }

  testing::TestHost host_;
  Display display_;
};

TEST_F(PanelTest, ListWindowFollowsTheCurrentSample) {
  struct Case {
    int count, current, first, last;
  };
  const Case cases[] = {
      {20, 1, 1, 14},  {20, 8, 1, 14}, {20, 10, 3, 16}, {20, 13, 6, 19},
      {20, 20, 7, 20}, {5, 1, 1, 5},   {5, 5, 1, 5},    {14, 14, 1, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("N = " + std::to_string(c.count) + ", current " + std::to_string(c.current));
    const SampleTable table = NumberedSamples(c.count);
    NavigationState nav;
    nav.CurrentSample = c.current;
    Smear();
    DrawSampleList(display_, table, nav);
    const ListWindow window = SampleListWindow(c.count, c.current);
    EXPECT_EQ(window.first, c.first);
    EXPECT_EQ(window.last, c.last);
    for (int row = 3; row <= 17; ++row) {
      const int n = row - 3 + c.first;
      std::string expected(14, ' ');
      if (n <= c.last) expected = table.At(n).SampleLabel + "*  ";
      if (n == c.current) expected[12] = '<';
      EXPECT_EQ(Row(row).substr(0, 15), expected + "#") << "row " << row;
    }
  }
}

TEST_F(PanelTest, ListMarksSelectionAndCurrentSample) {
  SampleTable table;
  table.samples = {MakeSample(Label("12-A1"), false), MakeSample(Label("12-A2")),
                   MakeSample("123456-A[sma]"), MakeSample("1234567-AB[sma]", false),
                   MakeSample(Label("12-A3"), false)};
  NavigationState nav;
  for (int current : {1, 3, 4}) {
    nav.CurrentSample = current;
    DrawSampleList(display_, table, nav);
    EXPECT_EQ(Row(3).substr(0, 14), current == 1 ? " 12-A1[sma] < " : " 12-A1[sma]   ");
    EXPECT_EQ(Row(4).substr(0, 14), " 12-A2[sma]*  ");
    // A long label keeps its "*"; "<" overwrites what stands in column 13.
    EXPECT_EQ(Row(5).substr(0, 15), current == 3 ? "123456-A[sma<* " : "123456-A[sma]* ");
    EXPECT_EQ(Row(6).substr(0, 16), current == 4 ? "1234567-AB[s<a] " : "1234567-AB[sma] ");
  }
}

TEST_F(PanelTest, EmptySiteHasOnlyTheCurrentMarkAndTheFrame) {
  const SampleTable table;
  NavigationState nav;
  nav.CurrentSample = 1;
  Smear();
  DrawSampleList(display_, table, nav);
  DrawCurrentSamplePanel(display_, table, nav);
  EXPECT_EQ(Row(3).substr(0, 15), "            < #");
  for (int row = 4; row <= 16; ++row) EXPECT_EQ(Row(row).substr(0, 15), std::string(14, ' ') + "#");
  EXPECT_EQ(Row(17).substr(0, 30), "Amostra atual: Decl.  Incl.###");
  EXPECT_EQ(Row(18).substr(0, 30), "MAX:                         #");
  EXPECT_EQ(Row(19).substr(0, 30), "MED:                         #");
  EXPECT_EQ(Row(20).substr(0, 30), "MIN:                         #");
  EXPECT_EQ(Row(21).substr(0, 30), std::string(29, ' ') + "#");
  EXPECT_EQ(Row(22).substr(0, 30), std::string(29, ' ') + "#");
}

TEST_F(PanelTest, PanelShowsValuesBarAndPercentage) {
  struct Case {
    float K1, K2, K3;
    const char* bar;
    const char* percent;
  };
  const Case cases[] = {
      {1.10f, 0.98f, 0.92f, "MAX-----|-----|-MED-|-----MIN", "  \\-------- 18.00 % ------/"},
      {1.05f, 1.00f, 0.95f, "MAX-----|----MED----|-----MIN", "  \\-------- 10.00 % ------/"},
      // The intermediate value at the maximum, and at the minimum.
      {1.10f, 1.10f, 0.80f, "MAXMED--|-----|-----|-----MIN", "  \\-------- 30.00 % ------/"},
      {1.10f, 0.80f, 0.80f, "MAX-----|-----|-----|--MEDMIN", "  \\-------- 33.33 % ------/"},
      // Values out of order: "MED" would fall past the bar and is left out.
      {0.90f, 1.20f, 1.00f, "MAX-----|-----|-----|-----MIN", "  \\-------- -9.68 % ------/"},
      // No indices: K1 = K3, and Km = 0.
      {1.00f, 1.00f, 1.00f, "MAX-----|-----|-----|-----MIN", "  \\--------       % ------/"},
      {1.00f, 0.00f, -1.00f, "MAX-----|-----|-----|-----MIN", "  \\--------       % ------/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.K1) + " " + std::to_string(c.K2) + " " + std::to_string(c.K3));
    SampleTable table;
    table.samples = {WithValues(c.K1, c.K2, c.K3)};
    NavigationState nav;
    nav.CurrentSample = 1;
    Smear();
    DrawCurrentSamplePanel(display_, table, nav);
    EXPECT_EQ(Row(17).substr(0, 28), "Amostra atual: Decl.  Incl.#");
    EXPECT_EQ(Row(21).substr(0, 30), std::string(c.bar) + "#");
    EXPECT_EQ(Row(22).substr(0, 28), std::string(c.percent) + "#");
  }
}

TEST_F(PanelTest, PanelValueColumnsAndUnshowableValues) {
  SampleTable table;
  table.samples = {WithValues(1.10f, 0.98f, 0.92f)};
  table.At(1).ani.I3 = -45.5f;
  NavigationState nav;
  nav.CurrentSample = 1;
  DrawCurrentSamplePanel(display_, table, nav);
  EXPECT_EQ(Row(18).substr(0, 28), "MAX:     1.10  30.00  10.00 ");
  EXPECT_EQ(Row(19).substr(0, 28), "MED:     0.98 120.00  20.00 ");
  EXPECT_EQ(Row(20).substr(0, 28), "MIN:     0.92 270.00 -45.50 ");

  // A value that is not finite leaves its field blank and takes the
  // indices with it.
  table.At(1).ani.K1 = kNaN;
  table.At(1).ani.D2 = kInf;
  DrawCurrentSamplePanel(display_, table, nav);
  EXPECT_EQ(Row(18).substr(0, 28), "MAX:           30.00  10.00 ");
  EXPECT_EQ(Row(19).substr(0, 28), "MED:     0.98         20.00 ");
  EXPECT_EQ(Row(21).substr(0, 29), "MAX-----|-----|-----|-----MIN");
  EXPECT_EQ(Row(22).substr(0, 27), "  \\--------       % ------/");
}

SiteMean ThreeSampleMean() {
  SiteMean mean;
  mean.Count = 3;
  mean.Defined = true;
  mean.Shown[0] = 1051.0364f;
  mean.Shown[1] = 1003.3208f;
  mean.Shown[2] = 945.6428f;
  mean.axes[0] = {33.7465f, 7.7786f, 0};
  mean.axes[1] = {125.3742f, 11.7464f, 0};
  mean.axes[2] = {270.9492f, 75.8488f, 0};
  mean.IndicesDefined = true;
  mean.L = 0.047716f;
  mean.F = 0.057678f;
  mean.P = 0.105394f;
  return mean;
}

TEST_F(PanelTest, MeanPanelValuesAndFrame) {
  Smear();
  ShowMeanPanel(display_, ThreeSampleMean());
  EXPECT_EQ(Row(24).substr(0, 30), "*Media atual:  Decl.  Incl.###");
  EXPECT_EQ(Row(25).substr(0, 30), "MAX:  1051.04   33.7    7.8  #");
  EXPECT_EQ(Row(26).substr(0, 30), "MED:  1003.32  125.4   11.7  #");
  EXPECT_EQ(Row(27).substr(0, 30), "MIN:   945.64  270.9   75.8  #");
  EXPECT_EQ(Row(28).substr(0, 30), "MAX-----|---MED-----|-----MIN#");
  EXPECT_EQ(Row(29).substr(0, 30), "  \\-------- 10.54 % ------/  #");

  // With one sample or none the frame erases the mean shown before; so does
  // a mean whose values could not be formed.
  for (int count : {1, 0, 3}) {
    SCOPED_TRACE(count);
    SiteMean mean = ThreeSampleMean();
    mean.Count = count;
    mean.Defined = count > 1 ? false : mean.Defined;
    ShowMeanPanel(display_, ThreeSampleMean());
    ShowMeanPanel(display_, mean);
    EXPECT_EQ(Row(24).substr(0, 27), "*Media atual:  Decl.  Incl.");
    EXPECT_EQ(Row(25).substr(0, 29), Pad("MAX:"));
    EXPECT_EQ(Row(26).substr(0, 29), Pad("MED:"));
    EXPECT_EQ(Row(27).substr(0, 29), Pad("MIN:"));
    EXPECT_EQ(Row(28).substr(0, 29), Pad(""));
    EXPECT_EQ(Row(29).substr(0, 29), Pad(""));
  }
}

TEST_F(PanelTest, MeanPanelBarPositionAndUndefinedIndices) {
  struct Case {
    float L, F;
    bool defined;
    const char* bar;
  };
  const Case cases[] = {
      {1, 7, true, "MAX--MED|-----|-----|-----MIN"},  // 6.5 goes to 6
      {3, 5, true, "MAX-----|--MED|-----|-----MIN"},  // 11.5 goes to 12
      {0, 1, true, "MAXMED--|-----|-----|-----MIN"},  {1, 0, true, "MAX-----|-----|-----|--MEDMIN"},
      {0, 0, false, "MAX-----|-----|-----|-----MIN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.L) + " " + std::to_string(c.F));
    SiteMean mean = ThreeSampleMean();
    mean.L = c.L;
    mean.F = c.F;
    mean.IndicesDefined = c.defined;
    if (!c.defined) mean.P = 0;
    ShowMeanPanel(display_, mean);
    EXPECT_EQ(Row(28).substr(0, 29), c.bar);
    EXPECT_EQ(Row(29).substr(0, 27),
              c.defined ? "  \\-------- 10.54 % ------/" : "  \\--------       % ------/");
  }

  // A shown value that is not finite leaves its field blank.
  SiteMean mean = ThreeSampleMean();
  mean.Shown[1] = kNaN;
  ShowMeanPanel(display_, mean);
  EXPECT_EQ(Row(26).substr(0, 29), "MED:           125.4   11.7  ");
}

// Row 21 as it should read: the bar alone, nothing over the net.
std::string BarRowAlone() {
  std::string row(kTextColumns, ' ');
  const std::string_view bar = "MAX-----|-----|-----|-----MIN";
  row.replace(0, bar.size(), bar);
  return row;
}

// Guards against "MED" being written past the bar, where it would blank a
// patch of the net: values out of order put its column beyond column 27.
TEST_F(PanelTest, MedPastTheBarIsNotWritten) {
  struct Case {
    float K1, K2, K3;
    int column;  // L / (L + F) * 20 + 4
  };
  const Case cases[] = {
      {1.20f, 1.00f, 1.10f, 44},  // L / (L + F) = 2
      {0.90f, 1.20f, 1.00f, 64},  // 3
      {1.37f, 1.00f, 1.27f, 78},  // 3.7: "MED" ends in column 80
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.K1) + " " + std::to_string(c.K2) + " " + std::to_string(c.K3));
    SampleTable table;
    table.samples = {WithValues(c.K1, c.K2, c.K3)};
    NavigationState nav;
    nav.CurrentSample = 1;
    DrawCurrentSamplePanel(display_, table, nav);
    EXPECT_EQ(Row(21), BarRowAlone()) << "column " << c.column;
  }
}

}  // namespace
}  // namespace tensavg
