// The program's state and its main loop.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "data/sample_table.h"
#include "data/site_source.h"
#include "platform/display.h"
#include "screen/navigation.h"
#include "site/site_result.h"

namespace tensavg {

// Everything the program knows while it runs, owned in one place and handed
// by reference to the code that needs it.
struct Session {
  std::string dataFile;
  std::string meansFile;  // empty: G only makes sure the work file exists
  // The sites of dataFile; RunSession opens the collection reader when none
  // is given.
  std::unique_ptr<SiteSource> source;
  SampleTable table;
  CurveSteps steps;  // shared by every redraw
  SiteResult site;   // of the last full redraw
  NavigationState nav;
};

// Start-up after the argument check, then the main loop until the end
// command, a close request or a failed file operation. Returns the exit
// status; failures are reported on `err` after the display is back in text
// mode.
int RunSession(Session& session, Display& display, std::ostream& err);

}  // namespace tensavg
