// The current-sample panel for measurements whose principal values are not in
// decreasing order, read back from the text grid of an off-screen display.
#include <gtest/gtest.h>

#include <string>

#include "platform/display.h"
#include "test_host.h"
#include "screen/sample_panels.h"
#include "plot/net_constants.h"
#include "tensor/constants.h"

namespace tensavg {
namespace {

constexpr std::string_view kBar = "MAX-----|-----|-----|-----MIN";

Sample WithValues(float K1, float K2, float K3) {
  Sample s;
  s.SampleLabel = "  1-A1[sma]";
  s.ani = {30.0f, 10.0f, K1, 120.0f, 20.0f, K2, 270.0f, 65.0f, K3};
  return s;
}

// Row 21 as it should read: the bar alone, nothing over the net.
std::string BarRowAlone() {
  std::string row(kTextColumns, ' ');
  row.replace(0, kBar.size(), kBar);
  return row;
}

// Guards against "MED" being written past the bar, where it would blank a
// patch of the net: values out of order put its column beyond column 27.
TEST(CurrentSamplePanelAudit, MedPastTheBarIsNotWritten) {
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
    testing::TestHost host;
    Display display(host);
    display.SetScreenMode(ScreenMode::Graphics);
    display.SetWindow(kWorldX1, kWorldY1, kWorldX2, kWorldY2);
    SampleTable table;
    table.samples = {WithValues(c.K1, c.K2, c.K3)};
    NavigationState nav;
    nav.CurrentSample = 1;
    DrawCurrentSamplePanel(display, table, nav);
    EXPECT_EQ(display.CurrentFrame().TextRow(21), BarRowAlone()) << "column " << c.column;
  }
}

}  // namespace
}  // namespace tensavg
