// What a session keeps on disk for the operator: the choice of samples (--selection), the
// means rows (--means, at G) and the work file (at G). None of them ever ends the session when
// it cannot be written: the failure is written to standard error (and noted in the window's
// title bar), what could not be saved is kept and tried again, and the exit status at the end
// is 1.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "data/sample_table.h"
#include "data/site_source.h"
#include "site/site_result.h"
#include "platform/display.h"
#include "selection/selection_match.h"

namespace tensavg {

// The work file that G makes sure exists in the current folder; it is never
// written.
inline constexpr const char* kWorkFileName = "TENSAVG.$$1";

struct SavedWork {
  std::string selectionPath;  // empty: the choices are not kept
  SelectionStore choices;
  bool choicesUnsaved = false;  // the file is behind `choices`; written again at the next change
  std::string meansPath;        // empty: G saves no mean
  std::string unsavedMeans;     // rows not yet in the means file, tried again at the next G
  bool verbose = false;         // one line on standard error for every G
  SiteSettings settings;        // how the means rows are formed
  bool failed = false;          // something could not be saved: the exit status is 1
  std::string workFile = kWorkFileName;  // the program keeps this; tests may point it elsewhere
};

// How a site and its samples are known in the selection file.
SelectionSite SelectionKey(const SiteIdentity& site);
std::vector<SampleDefault> SampleDefaults(const SampleTable& table);

// Gives the samples of `table`, site `site` as loaded, the states stored for them.
void ApplyChoices(const SelectionStore& choices, const SiteIdentity& site, SampleTable& table);

// A site that has stored choices, as the selection makes it: called at start for each.
using ChosenSite = std::function<void(const SiteIdentity&, const SampleTable&)>;

// Reads the selection file at `selectionPath` for the data file of `source` into `choices`
// (no choices when the file does not exist), and writes one line to `err` for every row that
// does not apply to the data file as it is now. Returns a message naming the file when it
// cannot be read or belongs to another data file, else empty. `chosen`, when given, sees every
// site that has stored choices, with them applied.
std::string LoadChoices(const std::string& selectionPath, const SiteSource& source,
                        SelectionStore& choices, std::ostream& err,
                        const ChosenSite& chosen = nullptr);

// After a key: when the states of the samples of `table` differ from `before`, stores them
// and rewrites the selection file. `defaults` are the states the site was loaded with.
void RecordChoices(SavedWork& work, const SiteIdentity& site,
                   const std::vector<SampleDefault>& defaults, const std::vector<bool>& before,
                   const SampleTable& table, std::ostream& err);

// The G key: makes the work file exist and appends the mean of `table` (with any rows an
// earlier G could not save) to the means file. Tells the operator what happened: a note beside
// the screen, and with `verbose` a line on `err`; a failure always goes to `err`.
void SaveMean(SavedWork& work, const SiteIdentity& site, const SampleTable& table, Display& display,
              std::ostream& err);

// At the end of the session: one more try for whatever is still unsaved, a line on `err` for
// what is lost. Returns the exit status: 1 when anything could not be saved, else 0.
int FinishSaving(SavedWork& work, std::ostream& err);

}  // namespace tensavg
