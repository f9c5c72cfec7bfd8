// Rows 1, 2 and 30: the title, the band of site numbers and the help line.
#pragma once

#include "data/site_index.h"
#include "platform/display.h"

namespace tensavg {

void DrawSiteList(Display& display, const SiteIndex& index, int currentSite);

}  // namespace tensavg
