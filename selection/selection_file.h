// The selection file: the operator's choice of samples, kept between sessions.
//
// It is a small CSV file that a person can edit and a script can write. Example:
//
//   data_file,collection.dat
//   site,site_id,sample,label,selected
//   2,12,3,12-A3[sma],0
//   2,12,4,12-A4[sma],0
//   7,18.5,1,18-B1[s.a],0
//
// Line 1 names the data file the choices belong to, by its file name without the folder; a
// selection file naming another data file is refused. Line 2 names the columns, exactly as
// above. Then one row per sample whose state differs from the one the data file gives it (a
// sample left out of the mean, or, for a sample the data file itself leaves out, one taken in):
// - site: the position of the site in the data file, 1 for the first;
// - site_id: the site's number as the screen shows it (12, 18.5) or its name; empty for a data
//   file without site records, which is one site;
// - sample: the position of the sample in its site, 1 for the first;
// - label: the sample's label as the sample list shows it;
// - selected: 1 when the sample enters the site's mean, 0 when it is left out.
// A row applies only when the site at that position has that site_id and the sample at that
// position has that label (blanks around either do not count); a row that does not apply is
// reported and kept in the file, so that nothing typed by hand is lost. The program writes the
// rows by site, then by sample; any order is read. Blank lines are skipped, and a CRLF line end
// is read as a line end. A field holding a comma, a double quote or blanks at either end is
// written between double quotes, a double quote inside doubled ("").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/output_file.h"

namespace tensavg {

struct SelectionRow {
  int site = 0;  // 1-based position of the site in the data file
  std::string siteId;
  int sample = 0;  // 1-based position of the sample in its site
  std::string label;
  bool selected = true;
  int line = 0;  // the line of the selection file it was read from; 0 for a row made here
};

// The choices held in memory: the parsed rows, in the order in which they are written.
struct SelectionStore {
  std::string dataFileName;  // file name of the data file, without the folder
  // In order of site, then of sample; ParseSelection and SetSiteStates keep that order, and
  // the functions of selection_match.h rely on it.
  std::vector<SelectionRow> rows;
};

// The last part of a path: "collection.dat" of "/data/2024/collection.dat".
std::string DataFileNameOf(std::string_view dataPath);

// No choices yet for the data file at `dataPath`.
SelectionStore NewSelection(std::string_view dataPath);

struct SelectionRead {
  SelectionStore store;
  std::string error;  // "<selection file>, line N: <problem>", or empty
};

// Reads the text of a selection file for the data file at `dataPath`. `selectionPath` is used
// for messages only.
SelectionRead ParseSelection(std::string_view text, std::string_view selectionPath,
                             std::string_view dataPath);

// Reads the selection file at `selectionPath`: no choices when it does not exist, else its parsed
// contents. It is opened without blocking and must be a regular file.
SelectionRead ReadSelectionFile(const std::string& selectionPath, std::string_view dataPath);

// The text of the file for `store`, as ParseSelection reads it back.
std::string SelectionText(const SelectionStore& store);

// Writes `store` to `selectionPath` through RewriteAtomically; returns an error message or empty.
std::string SaveSelection(const std::string& selectionPath, const SelectionStore& store,
                          BeforeRename beforeRename = nullptr);

}  // namespace tensavg
