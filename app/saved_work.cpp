/*
 * Carries the operator's sample choices and mean rows between memory and disk during a session.
 * LoadChoices fills the store at the start and ApplyChoices lays it over a site's samples;
 * RecordChoices folds a changed site back into the store and saves it, while SaveMean queues a
 * mean row and appends the queue. They share one SavedWork, where a failed write leaves its data
 * and a mark for the next try. FinishSaving must come last, since it makes the final try and turns
 * `failed` into the exit status.
 */
#include "app/saved_work.h"

#include <algorithm>
#include <iterator>

#include "app/report.h"
#include "platform/output_file.h"
#include "screen/commands.h"

namespace tensavg {
namespace {

std::vector<bool> States(const SampleTable& table) {
  std::vector<bool> states;
  states.reserve(table.samples.size());
  for (const Sample& sample : table.samples) states.push_back(sample.Selected);
  return states;
}

std::string SiteName(const SiteIdentity& site) {
  std::string name = "site " + std::to_string(site.position);
  if (!site.numberText.empty()) name += " (" + site.numberText + ")";
  return name;
}

// The whole store is handed over each time, so a retry needs no record of what changed:
// choicesUnsaved alone says that the file is behind. A later success clears that flag but not
// `failed`, so the session still ends with status 1.
bool SaveChoices(SavedWork& work, std::ostream& err) {
  const std::string error = SaveSelection(work.selectionPath, work.choices);
  work.choicesUnsaved = !error.empty();
  if (error.empty()) return true;
  err << "tensavg: " << error << "; the choices are kept and tried again at the next change or G\n";
  work.failed = true;
  return false;
}

}  // namespace

// A site numbered "12" and named "Ponto 12" is keyed by its position and "12"; the name serves
// only when the number text is empty. Loading and recording share this key, so changing it could
// leave rows already on disk without a match.
SelectionSite SelectionKey(const SiteIdentity& site) {
  return {site.position, site.numberText.empty() ? site.name : site.numberText};
}

// Copies the Selected flags as they stand, so it must run before choices are applied, or those
// would pass for the states the site was loaded with.
std::vector<SampleDefault> SampleDefaults(const SampleTable& table) {
  std::vector<SampleDefault> defaults;
  defaults.reserve(table.samples.size());
  for (const Sample& sample : table.samples)
    defaults.push_back({sample.SampleLabel, sample.Selected});
  return defaults;
}

void ApplyChoices(const SelectionStore& choices, const SiteIdentity& site, SampleTable& table) {
  if (choices.rows.empty()) return;
  const SiteStates states = StatesForSite(choices, SelectionKey(site), SampleDefaults(table));
  for (std::size_t i = 0; i < table.samples.size(); ++i) {
    table.samples[i].Selected = states.selected[i];
  }
}

std::string LoadChoices(const std::string& selectionPath, const SiteSource& source,
                        SelectionStore& choices, std::ostream& err, const ChosenSite& chosen) {
  SelectionRead read = ReadSelectionFile(selectionPath, source.FileName());
  if (!read.error.empty()) return read.error;
  choices = std::move(read.store);
  if (choices.rows.empty()) return {};

  // A file without site records is one site.
  const int sites = std::max(source.SiteCount(), 1);
  std::vector<UnmatchedRow> unmatched;
  for (const SelectionRow& row : choices.rows) {
    // With 3 sites, a row for site 5 has no table to be matched against, so it is set aside here,
    // before a site is loaded.
    if (row.site > sites)
      unmatched.push_back(
          {row, "the data file has " + std::to_string(sites) + (sites == 1 ? " site" : " sites")});
  }
  // The site is loaded even without `chosen`, because its samples are needed to find the rows that
  // match none of them.
  for (const int k : SitesWithRows(choices, sites)) {
    const SiteIdentity site = source.Identity(k);
    SampleTable table = source.LoadSite(k);
    SiteStates states = StatesForSite(choices, SelectionKey(site), SampleDefaults(table));
    std::move(states.unmatched.begin(), states.unmatched.end(), std::back_inserter(unmatched));
    if (chosen) {
      for (std::size_t i = 0; i < table.samples.size(); ++i) {
        table.samples[i].Selected = states.selected[i];
      }
      chosen(site, table);
    }
  }
  // In the order of the file's lines, for the person who edits it.
  std::stable_sort(
      unmatched.begin(), unmatched.end(),
      [](const UnmatchedRow& a, const UnmatchedRow& b) { return a.row.line < b.row.line; });
  for (const UnmatchedRow& row : unmatched) {
    err << "tensavg: " << UnmatchedRowMessage(selectionPath, row) << '\n';
  }
  return {};
}

void RecordChoices(SavedWork& work, const SiteIdentity& site,
                   const std::vector<SampleDefault>& defaults, const std::vector<bool>& before,
                   const SampleTable& table, std::ostream& err) {
  if (work.selectionPath.empty()) return;
  const std::vector<bool> now = States(table);
  // The states are compared by position, so `before` must come from the same samples in the same
  // order. A key that changes nothing causes no write.
  if (now == before) return;
  SetSiteStates(work.choices, SelectionKey(site), defaults, now);
  SaveChoices(work, err);
}

void SaveMean(SavedWork& work, const SiteIdentity& site, const SampleTable& table, Display& display,
              std::ostream& err) {
  if (work.choicesUnsaved) SaveChoices(work, err);
  std::string note;
  if (const std::string error = TouchWorkFile(work.workFile); !error.empty()) {
    err << "tensavg: " << error << '\n';
    work.failed = true;
    note = "the work file could not be made; ";
  }
  const std::string siteName = SiteName(site);
  if (work.meansPath.empty()) {
    note += "no --means file: the mean of " + siteName + " is not saved";
  } else {
    // The new row joins the queue before the append, which keeps the rows in the order of the G
    // presses. After two failed tries the third G sends three rows in one call, and success clears
    // them together.
    work.unsavedMeans += MeanRow(site, table, work.settings);
    const std::string error = AppendMeanRows(work.meansPath, work.unsavedMeans, work.settings);
    if (error.empty()) {
      work.unsavedMeans.clear();
      note += "mean of " + siteName + " saved";
    } else {
      work.failed = true;
      // Counting line ends gives the number of rows because each row ends with one.
      const auto rows = std::count(work.unsavedMeans.begin(), work.unsavedMeans.end(), '\n');
      err << "tensavg: " << error << "; " << rows << (rows == 1 ? " row is" : " rows are")
          << " kept and tried again at the next G\n";
      note += "mean of " + siteName + " NOT saved";
    }
  }
  display.ShowNote(note);
  if (work.verbose) err << "tensavg: G: " << note << '\n';
}

int FinishSaving(SavedWork& work, std::ostream& err) {
  if (work.choicesUnsaved) SaveChoices(work, err);
  // Tests the flag again, as the retry just above may have cleared it.
  if (work.choicesUnsaved) {
    err << "tensavg: the latest choice of samples is not in " << ShownName(work.selectionPath)
        << '\n';
  }
  if (!work.unsavedMeans.empty()) {
    const std::string error = AppendMeanRows(work.meansPath, work.unsavedMeans, work.settings);
    if (error.empty()) {
      work.unsavedMeans.clear();
    } else {
      const auto rows = std::count(work.unsavedMeans.begin(), work.unsavedMeans.end(), '\n');
      err << "tensavg: " << error << "; " << rows << (rows == 1 ? " row is" : " rows are")
          << " lost\n";
    }
  }
  return work.failed ? 1 : 0;
}

}  // namespace tensavg
