// Applying the stored choices to the sites of the data file, and storing new ones.
//
// A site is known by its position and its id (number text or name); a sample by its position in
// the site and its label. A stored row applies to the sample at its positions only when the id
// and the label there are the ones it names; every other row is unmatched: it is not applied, it
// is reported, and it stays in the store (and so in the file) whatever the operator does, since
// it may be a choice typed for another version of the data file.
#pragma once

#include <string>
#include <vector>

#include "selection/selection_file.h"

namespace tensavg {

struct SelectionSite {
  int position = 0;  // 1-based
  std::string id;    // the site's number as shown, or its name; empty for a file without sites
};

// A sample as the data file gives it.
struct SampleDefault {
  std::string label;
  bool selected = true;  // its state before any choice of the operator
};

struct UnmatchedRow {
  SelectionRow row;
  std::string reason;  // what differs, e.g. "sample 3 of site 2 is now 12-B1[sma]"
};

struct SiteStates {
  std::vector<bool> selected;           // one per sample: the state to give it
  std::vector<UnmatchedRow> unmatched;  // the rows for this site position that do not apply
};

// The states of the site's samples: each sample's default, changed by every row that applies.
SiteStates StatesForSite(const SelectionStore& store, const SelectionSite& site,
                         const std::vector<SampleDefault>& samples);

// Records that the site's samples are now in the states `selected` (one per sample): the rows
// that applied to this site are replaced by one row per sample whose state differs from its
// default; unmatched rows stay.
void SetSiteStates(SelectionStore& store, const SelectionSite& site,
                   const std::vector<SampleDefault>& samples, const std::vector<bool>& selected);

// The rows for sites that are not in the data file any more: a site position past the last
// site, or a site whose id is now another. `siteIds[k - 1]` is the id of site k.
std::vector<UnmatchedRow> RowsOfMissingSites(const SelectionStore& store,
                                             const std::vector<std::string>& siteIds);

// The positions of the sites, among the data file's `siteCount`, that have rows, ascending: the
// sites to load at start to find rows whose labels no longer fit.
std::vector<int> SitesWithRows(const SelectionStore& store, int siteCount);

// One line for standard error: "<selection file>, line N: site 2 (12), sample 3 (12-A3[sma])
// is not applied: <reason>; the row is kept".
std::string UnmatchedRowMessage(std::string_view selectionPath, const UnmatchedRow& unmatched);

}  // namespace tensavg
