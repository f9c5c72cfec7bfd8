/*
 * Applies stored selection rows to the sites and samples of a data file, and turns changed states
 * back into rows. A row counts only if its site id and label still agree with what stands at its
 * positions; otherwise it is reported with a reason and stays in the store. The lookups use binary
 * search, so the rows must be in order of site, and updates put a site's rows back in the same
 * place to keep that order.
 */
#include "selection/selection_match.h"

#include <algorithm>
#include <cassert>
#include <iterator>

#include "selection/blank_text.h"

namespace tensavg {
namespace {

std::string SiteText(int position, std::string_view id) {
  std::string text = "site " + std::to_string(position);
  if (!id.empty()) text += " (" + std::string(id) + ")";
  return text;
}

std::string NowText(int position, std::string_view id) {
  return "site " + std::to_string(position) + " is now " +
         (id.empty() ? std::string("without a number") : std::string(id));
}

// Used only inside an assert, so a build with NDEBUG has no use of it; the attribute silences the
// warning.
[[maybe_unused]] bool BySite(const SelectionRow& a, const SelectionRow& b) {
  return a.site < b.site;
}

// Why `row` does not apply to `site`, or empty when it does. The row is one of this site's.
std::string Mismatch(const SelectionRow& row, const SelectionSite& site,
                     const std::vector<SampleDefault>& samples) {
  // The id is compared first, because sample numbers and labels mean nothing if another site now
  // stands at this position.
  if (Trimmed(row.siteId) != Trimmed(site.id)) {
    return NowText(site.position, Trimmed(site.id));
  }
  const auto count = static_cast<int>(samples.size());
  // This bound must precede the indexing below, which also relies on sample being at least 1, as
  // ParsePosition ensures for rows read from a file.
  if (row.sample > count) {
    return SiteText(site.position, Trimmed(site.id)) + " has " + std::to_string(count) +
           (count == 1 ? " sample" : " samples");
  }
  const std::string_view label = Trimmed(samples[static_cast<std::size_t>(row.sample - 1)].label);
  if (Trimmed(row.label) != label) {
    return "sample " + std::to_string(row.sample) + " of " + SiteText(site.position, {}) +
           " is now " + std::string(label);
  }
  return {};
}

// The rows of the site at `position`: a run, since the rows are in order of site.
template <typename Rows>
auto RowsOfSite(Rows& rows, int position) {
  assert(std::is_sorted(rows.begin(), rows.end(), BySite));
  // With rows of sites 2, 2 and 7, position 2 gives the first two rows. Position 5 gives an empty
  // run just before site 7, which is where new rows of site 5 belong.
  const auto first = std::lower_bound(rows.begin(), rows.end(), position,
                                      [](const SelectionRow& row, int p) { return row.site < p; });
  const auto last = std::upper_bound(first, rows.end(), position,
                                     [](int p, const SelectionRow& row) { return p < row.site; });
  return std::pair(first, last);
}

}  // namespace

SiteStates StatesForSite(const SelectionStore& store, const SelectionSite& site,
                         const std::vector<SampleDefault>& samples) {
  SiteStates states;
  states.selected.reserve(samples.size());
  // The data file's own states come first, and matching rows then override them, so a sample
  // without a row keeps its default.
  for (const SampleDefault& sample : samples) states.selected.push_back(sample.selected);
  const auto [first, last] = RowsOfSite(store.rows, site.position);
  for (auto row = first; row != last; ++row) {
    std::string reason = Mismatch(*row, site, samples);
    if (reason.empty()) {
      states.selected[static_cast<std::size_t>(row->sample - 1)] = row->selected;
    } else {
      states.unmatched.push_back({*row, std::move(reason)});
    }
  }
  return states;
}

// Replaces the site's matching rows with one row for each sample whose state differs from its
// default; a sample set back to its default thus loses its row. Rows that do not match are carried
// over.
void SetSiteStates(SelectionStore& store, const SelectionSite& site,
                   const std::vector<SampleDefault>& samples, const std::vector<bool>& selected) {
  assert(selected.size() == samples.size());
  const auto [first, last] = RowsOfSite(store.rows, site.position);
  std::vector<SelectionRow> kept;
  for (auto row = first; row != last; ++row) {
    // Moving the row out empties its texts in the store, but the whole run is erased below. The
    // mismatch is tested before the move because it reads those texts.
    if (!Mismatch(*row, site, samples).empty()) kept.push_back(std::move(*row));
  }
  std::vector<SelectionRow> changed;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (selected[i] == samples[i].selected) continue;
    changed.push_back({site.position, std::string(Trimmed(site.id)), static_cast<int>(i + 1),
                       std::string(Trimmed(samples[i].label)), selected[i], 0});
  }
  // Both in order of sample; on a tie the unmatched row, read from the file, stays first.
  std::vector<SelectionRow> merged;
  merged.reserve(kept.size() + changed.size());
  // Merging needs both inputs sorted by sample: the kept rows inherit the store's order, and the
  // changed ones were made with a rising index.
  std::merge(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()),
             std::make_move_iterator(changed.begin()), std::make_move_iterator(changed.end()),
             std::back_inserter(merged),
             [](const SelectionRow& a, const SelectionRow& b) { return a.sample < b.sample; });
  // The erase returns the spot where the run stood, even if it was empty, so inserting there keeps
  // the store in order of site.
  const auto at = store.rows.erase(first, last);
  store.rows.insert(at, std::make_move_iterator(merged.begin()),
                    std::make_move_iterator(merged.end()));
}

// Checks only the site's position and id; rows whose site agrees but whose sample does not are
// left to StatesForSite. The first entry of the ids belongs to site 1.
std::vector<UnmatchedRow> RowsOfMissingSites(const SelectionStore& store,
                                             const std::vector<std::string>& siteIds) {
  std::vector<UnmatchedRow> missing;
  const auto count = static_cast<int>(siteIds.size());
  for (const SelectionRow& row : store.rows) {
    if (row.site > count) {
      missing.push_back(
          {row, "the data file has " + std::to_string(count) + (count == 1 ? " site" : " sites")});
      continue;
    }
    const std::string_view id = Trimmed(siteIds[static_cast<std::size_t>(row.site - 1)]);
    if (Trimmed(row.siteId) != id) {
      missing.push_back({row, NowText(row.site, id)});
    }
  }
  return missing;
}

// Ids are not compared, so a listed site may have only rows that do not apply. Sites 2, 2, 7 and 9
// with a count of 8 give 2 and 7.
std::vector<int> SitesWithRows(const SelectionStore& store, int siteCount) {
  std::vector<int> sites;
  for (const SelectionRow& row : store.rows) {
    if (row.site <= siteCount) sites.push_back(row.site);
  }
  std::sort(sites.begin(), sites.end());
  sites.erase(std::unique(sites.begin(), sites.end()), sites.end());
  return sites;
}

std::string UnmatchedRowMessage(std::string_view selectionPath, const UnmatchedRow& unmatched) {
  const SelectionRow& row = unmatched.row;
  std::string message(selectionPath);
  if (row.line > 0) message += ", line " + std::to_string(row.line);
  message += ": " + SiteText(row.site, row.siteId) + ", sample " + std::to_string(row.sample) +
             " (" + row.label + ") is not applied: " + unmatched.reason + "; the row is kept";
  return ShownName(message);
}

}  // namespace tensavg
