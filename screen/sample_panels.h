// The sample list, the current-sample panel and the mean panel.
#pragma once

#include "data/sample_table.h"
#include "platform/display.h"
#include "screen/navigation.h"
#include "tensor/site_mean.h"

namespace tensavg {

// The samples the list shows: 14 with the current one on the eighth row,
// pushed back inside 1..count at either end.
struct ListWindow {
  int first = 0, last = 0;
};
ListWindow SampleListWindow(int sampleCount, int currentSample);

void DrawSampleList(Display& display, const SampleTable& table, const NavigationState& nav);
void DrawCurrentSamplePanel(Display& display, const SampleTable& table, const NavigationState& nav);
// Always the frame; the values only when mean.Count > 1.
void ShowMeanPanel(Display& display, const SiteMean& mean);

}  // namespace tensavg
