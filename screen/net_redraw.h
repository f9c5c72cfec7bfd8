// The full redraw of the net, its samples, the site mean and the mean panel.
#pragma once

#include "data/sample_table.h"
#include "platform/display.h"
#include "site/site_result.h"

namespace tensavg {

// Draws the empty net, every sample's marks in sample order, the mean panel
// and the mean's uncertainty curves, all from the site's result, which it
// returns. `steps` are the curves' steps, kept by the caller.
// `settings` say how the mean is formed (its normalisation above all).
SiteResult NetRedraw(Display& display, const SampleTable& table, const CurveSteps& steps,
                     const SiteSettings& settings = {});

}  // namespace tensavg
