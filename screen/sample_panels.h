// The sample list, the current-sample panel and the mean panel.
#pragma once

#include "data/sample_table.h"
#include "platform/display.h"
#include "screen/navigation.h"
#include "tensor/site_mean.h"

namespace tensavg {

void DrawSampleList(Display& display, const SampleTable& table, NavigationState& nav);
void DrawCurrentSamplePanel(Display& display, const SampleTable& table,
                            const NavigationState& nav);
// Always the frame; the values only when mean.Count > 1.
void ShowMeanPanel(Display& display, const SiteMean& mean);

}  // namespace tensavg
