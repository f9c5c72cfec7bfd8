#include "app/program.h"

#include <new>

#include "app/report.h"
#include "data/collection_source.h"
#include "data/file_error.h"
#include "screen/site_band.h"
#include "screen/commands.h"
#include "screen/net_redraw.h"
#include "screen/sample_panels.h"
#include "tensor/constants.h"

namespace tensavg {
namespace {

// One pass of the main loop; false when the program is to end.
bool RunPass(Session& s, Display& display) {
  NavigationState& nav = s.nav;
  const std::string key = display.ReadKey();

  if (nav.CurrentSite != nav.PreviousSite) {
    DrawSiteList(display, *s.source, nav.CurrentSite);
    s.table = s.source->LoadSite(nav.CurrentSite);
    nav.PreviousSample = 0;
    nav.CurrentSample = 1;
  }
  if (nav.CurrentSample != nav.PreviousSample) {
    DrawSampleList(display, s.table, nav);
    DrawCurrentSamplePanel(display, s.table, nav);
  }
  if (nav.PreviousSample == 0) s.site = NetRedraw(display, s.table, s.steps);

  BlinkCurrentSample(display, s.table, nav);
  display.Present();

  nav.PreviousSite = nav.CurrentSite;
  nav.PreviousSample = nav.CurrentSample;

  switch (HandleKey(key, nav, s.table, s.source->SiteCount())) {
    case KeyOutcome::End:
      return false;
    case KeyOutcome::WorkFileTouched:
      if (!s.meansFile.empty()) AppendMeanRow(s.meansFile, s.source->Identity(nav.CurrentSite), s.table);
      return true;
    case KeyOutcome::Continue:
      return true;
  }
  return true;
}

}  // namespace

int RunSession(Session& s, Display& display, std::ostream& err) {
  try {
    // The first pass over the file happens before the graphics mode is set.
    if (!s.source) s.source = std::make_unique<CollectionSource>(s.dataFile);
    s.source->SiteCount();
    display.SetScreenMode(ScreenMode::Graphics);
    display.SetWindow(kWorldX1, kWorldY1, kWorldX2, kWorldY2);
    s.nav = NavigationState{};
    while (!display.CloseRequested() && RunPass(s, display)) {
    }
    display.SetScreenMode(ScreenMode::Text);
    return 0;
  } catch (const FileError& e) {
    display.SetScreenMode(ScreenMode::Text);
    err << e.what() << '\n';
    return 1;
  } catch (const std::bad_alloc&) {
    display.SetScreenMode(ScreenMode::Text);
    err << "tensavg: out of memory while reading " << s.dataFile << '\n';
    return 1;
  } catch (const std::exception& e) {
    display.SetScreenMode(ScreenMode::Text);
    err << "tensavg: " << e.what() << " while reading " << s.dataFile << '\n';
    return 1;
  }
}

}  // namespace tensavg
