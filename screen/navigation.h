// Which site and sample are shown, and what the previous pass showed.
#pragma once

namespace tensavg {

struct NavigationState {
  int CurrentSite = 1;
  int PreviousSite = 0;    // 0: no site loaded yet
  int CurrentSample = 0;   // 0 until the first site is loaded
  int PreviousSample = 0;  // 0 requests the full redraw
};

}  // namespace tensavg
