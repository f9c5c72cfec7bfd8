/*
 * Runs a session over one data file: opens and checks it, then loops over the display until a key
 * or a close request ends it. Each pass reads one key, draws what changed since the previous pass,
 * and only then acts on the key, so the key's effect on the screen appears in the next pass. The
 * passes share the Session: its table holds the current site, and the Previous/Current pairs in
 * nav decide what is redrawn. The file must be open before the loop starts.
 */
#include "app/program.h"

#include <new>

#include "app/report.h"
#include "data/collection_source.h"
#include "data/file_error.h"
#include "platform/output_file.h"
#include "plot/net_constants.h"
#include "screen/commands.h"
#include "screen/net_redraw.h"
#include "screen/sample_panels.h"
#include "screen/site_band.h"

namespace tensavg {
namespace {

// One pass of the main loop; false when the program is to end.
bool RunPass(Session& s, Display& display, std::ostream& err) {
  NavigationState& nav = s.nav;
  const std::string key = display.ReadKey();

  if (nav.CurrentSite != nav.PreviousSite) {
    DrawSiteList(display, *s.source, nav.CurrentSite);
    s.table = s.source->LoadSite(nav.CurrentSite);
    s.tableSite = s.source->Identity(nav.CurrentSite);
    s.check.NoteSite(s.tableSite.position, s.table);
    if (!s.work.selectionPath.empty()) {
      // Taken before ApplyChoices alters the table, so RecordChoices can later tell the file's own
      // selection from the operator's.
      s.tableDefaults = SampleDefaults(s.table);
      ApplyChoices(s.work.choices, s.tableSite, s.table);
    }
    // Sample 1 against previous 0 makes both tests below true: the sample panels and the mean are
    // drawn afresh for the new site.
    nav.PreviousSample = 0;
    nav.CurrentSample = 1;
  }
  if (nav.CurrentSample != nav.PreviousSample) {
    DrawSampleList(display, s.table, nav);
    DrawCurrentSamplePanel(display, s.table, nav);
  }
  if (nav.PreviousSample == 0) {
    // The screen shows the mean; the statistics are worked out only for rows.
    SiteSettings screen;
    screen.rule = s.settings.rule;
    s.site = NetRedraw(display, s.table, s.steps, screen);
    if (s.wide) {
      RedrawWidePanel(*s.wide, s.tableSite, s.table, s.steps, err);
      display.ShowPanel(s.wide->panel);
    }
  }

  BlinkCurrentSample(display, s.table, nav);
  display.Present();

  // Must come before HandleKey: a move from site 3 to 4 then leaves 3 as previous, and the next
  // pass sees the difference.
  nav.PreviousSite = nav.CurrentSite;
  nav.PreviousSample = nav.CurrentSample;

  // Only a key can change the choice of samples.
  const bool keepChoices = !s.work.selectionPath.empty() && !key.empty();
  // HandleKey works on the table itself, so the selection is copied first for comparison.
  std::vector<bool> before;
  if (keepChoices) {
    before.reserve(s.table.samples.size());
    for (const Sample& sample : s.table.samples) before.push_back(sample.Selected);
  }
  const KeyOutcome outcome = HandleKey(key, nav, s.table, s.source->SiteCount());
  // Done before the outcome is examined, so the key that ends the program passes through here too.
  if (keepChoices) RecordChoices(s.work, s.tableSite, s.tableDefaults, before, s.table, err);
  switch (outcome) {
    case KeyOutcome::End:
      return false;
    case KeyOutcome::Save:
      SaveMean(s.work, s.tableSite, s.table, display, err);
      return true;
    case KeyOutcome::Continue:
      return true;
  }
  return true;
}

}  // namespace

int OpenDataFile(Session& s, std::ostream& err) {
  if (s.opened) return 0;
  try {
    if (!s.source) {
      s.source = std::make_unique<CollectionSource>(
          s.dataFile, PassPieces{}, s.strict ? NumberCheck::WholeFile : NumberCheck::PerSite,
          s.names);
    }
    // The count is dropped; calling it inside the try turns a failure into a message and status 1.
    s.source->SiteCount();
    if (const int status = StartCheck(*s.source, s.dataFile, s.strict, s.check, err); status != 0) {
      s.refused = true;
      return status;
    }
  } catch (const FileError& e) {
    err << e.what() << '\n';
    return 1;
  } catch (const std::bad_alloc&) {
    err << "tensavg: out of memory while reading " << s.dataFile << '\n';
    return 1;
  } catch (const std::exception& e) {
    err << "tensavg: " << e.what() << " while reading " << s.dataFile << '\n';
    return 1;
  }
  // Set only after the check succeeds, so a failed opening is not mistaken for a finished one.
  s.opened = true;
  return 0;
}

int RunSession(Session& s, Display& display, std::ostream& err) {
  // The first pass over the file happens before the graphics mode is set.
  if (const int status = OpenDataFile(s, err); status != 0) return status;
  try {
    if (!s.work.selectionPath.empty()) {
      const std::string error = LoadChoices(s.work.selectionPath, *s.source, s.work.choices, err);
      if (!error.empty()) {
        err << "tensavg: " << error << '\n';
        return 1;
      }
    }
    if (!s.work.meansPath.empty()) CheckMeansHeader(s.work.meansPath, s.settings);
    display.SetScreenMode(ScreenMode::Graphics);
    display.SetWindow(kWorldX1, kWorldY1, kWorldX2, kWorldY2);
    s.nav = NavigationState{};
    while (!display.CloseRequested() && RunPass(s, display, err)) {
    }
    // Text mode comes back before the summary is written.
    display.SetScreenMode(ScreenMode::Text);
    err << s.check.Summary(s.dataFile);
    return FinishSaving(s.work, err);
  } catch (const FileError& e) {
    display.SetScreenMode(ScreenMode::Text);
    err << e.what() << '\n';
    // The result is ignored because the status is already 1.
    FinishSaving(s.work, err);
    return 1;
  } catch (const std::bad_alloc&) {
    display.SetScreenMode(ScreenMode::Text);
    err << "tensavg: out of memory while reading " << ShownName(s.dataFile) << '\n';
    FinishSaving(s.work, err);
    return 1;
  } catch (const std::exception& e) {
    display.SetScreenMode(ScreenMode::Text);
    err << "tensavg: " << e.what() << " while reading " << ShownName(s.dataFile) << '\n';
    FinishSaving(s.work, err);
    return 1;
  }
}

}  // namespace tensavg
