// Rows 1, 2 and 30: the title, the band of site numbers and the help line.
#pragma once

#include "data/site_source.h"
#include "platform/display.h"

namespace tensavg {

void DrawSiteList(Display& display, const SiteSource& source, int currentSite);

}  // namespace tensavg
