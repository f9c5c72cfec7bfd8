// The full redraw of the net, its samples, the site mean and the mean panel.
#pragma once

#include <vector>

#include "data/sample_table.h"
#include "platform/display.h"
#include "tensor/sample_parameters.h"
#include "tensor/site_mean.h"

namespace tensavg {

struct SiteSumsState {
  SiteSums sums;
  std::vector<Measurement> selected;  // what entered the sums, in order
};

void NetRedraw(Display& display, const SampleTable& table, SiteSumsState& sums, SiteMean& mean);

}  // namespace tensavg
