// The program's state and its main loop.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/saved_work.h"
#include "app/wide_view.h"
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
  SavedWork work;  // the choices, the means file and the work file
  // How the mean is formed, and what the means file's rows hold.
  SiteSettings settings;
  // The sites of dataFile; RunSession opens the collection reader when none
  // is given.
  std::unique_ptr<SiteSource> source;
  SampleTable table;
  SiteIdentity tableSite;                    // the site `table` holds
  std::vector<SampleDefault> tableDefaults;  // its samples as the data file gives them
  CurveSteps steps;                          // shared by every redraw
  SiteResult site;                           // of the last full redraw
  NavigationState nav;
  // The statistics panel beside the screen (--wide); none without it.
  std::unique_ptr<WideView> wide;
};

// Start-up after the argument check, then the main loop until the end
// command, a close request or a failure to read the data file. Returns the
// exit status: 1 as well when something could not be saved. A failure to
// read is reported on `err` after the display is back in text mode; a failure
// to save is reported at once and the session goes on.
int RunSession(Session& session, Display& display, std::ostream& err);

}  // namespace tensavg
