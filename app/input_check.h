// What the program tells the operator about the records of the data file:
// a file that holds none of a known type is refused, and anything else a good
// file does not have is summarised in one or two lines on standard error.
//
// The census of the first pass counts the records and their fields; the
// numbers of the ANI records are checked over the whole file where a mode asks
// for it (--samples and --strict in the first pass, a plain --report in its
// own pass, which then takes the whole census), and otherwise for each site as
// it is loaded.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "data/record_census.h"
#include "data/sample_table.h"

namespace tensavg {

// The file holds text but not one record of a known type (a picture, a
// spreadsheet export, another program's table). Whether it is then refused
// is the caller's: another reader may take it.
bool NoKnownRecord(const RecordCensus& census);
// The message of the refusal, without a line end.
std::string NoKnownRecordText(const std::string& fileName);

// Anything worth a word: an empty file, or any doubtful record.
bool HasFindings(const RecordCensus& census);

class InputCheck;
class SiteSource;

// Starts `check` with the census of `source` (which makes its first pass)
// and decides whether the file is taken: 1, once the reason is on `err`, for
// a file that holds no record of a known type and, with `strict`, for one
// with any finding; 0 otherwise. A source without a census is taken as it is.
int StartCheck(const SiteSource& source, const std::string& fileName, bool strict,
               InputCheck& check, std::ostream& err);

// The census of a session, with the number checks of the sites it loaded.
class InputCheck {
 public:
  void Start(const RecordCensus& census);
  // Adds the number check of a site loaded at `position`, once per site.
  void NoteSite(int position, const SampleTable& table);
  // The summary for the end of the session; empty when there is nothing to say.
  std::string Summary(const std::string& fileName) const;

 private:
  std::optional<RecordCensus> census_;
  std::vector<bool> noted_;  // by site position
};

}  // namespace tensavg
