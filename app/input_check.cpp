/*
 * Judges the records of a data file and sums up what is doubtful about them. StartCheck refuses a
 * file or hands its census to an InputCheck, NoteSite adds the number checks of sites as they are
 * loaded, and Summary turns the total into text. Start has to come first, as NoteSite and Summary
 * do nothing without a census.
 */
#include "app/input_check.h"

#include "data/site_source.h"
#include "platform/output_file.h"

namespace tensavg {

bool NoKnownRecord(const RecordCensus& census) {
  return census.AnyRecord() && census.KnownRecords() == 0;
}

std::string NoKnownRecordText(const std::string& fileName) {
  return "tensavg: " + ShownName(fileName) +
         " is not a data file: it holds no COL, SIT, BLO, BPB, CIL, BPC, AMO or ANI record";
}

bool HasFindings(const RecordCensus& census) {
  return !census.AnyRecord() || census.Doubtful();
}

int StartCheck(const SiteSource& source, const std::string& fileName, bool strict,
               InputCheck& check, std::ostream& err) {
  const RecordCensus* census = source.Census();
  if (!census) return 0;
  if (NoKnownRecord(*census)) {
    err << NoKnownRecordText(fileName) << '\n';
    return 1;
  }
  check.Start(*census);
  if (strict && HasFindings(*census)) {
    err << check.Summary(fileName);
    return 1;
  }
  return 0;
}

void InputCheck::Start(const RecordCensus& census) {
  census_ = census;
  noted_.clear();
}

void InputCheck::NoteSite(int position, const SampleTable& table) {
  // When the numbers were checked over the whole file already, adding a site's would count them
  // twice.
  if (!census_ || census_->numbersChecked || position < 0) return;
  const auto at = static_cast<std::size_t>(position);
  // The list grows to the highest position seen: position 7 makes it eight long.
  if (at >= noted_.size()) noted_.resize(at + 1, false);
  if (noted_[at]) return;
  noted_[at] = true;
  census_->notNumbers.Merge(table.notNumbers, 0);
}

std::string InputCheck::Summary(const std::string& fileName) const {
  if (!census_ || !HasFindings(*census_)) return {};
  return CensusSummary(ShownName(fileName), *census_);
}

}  // namespace tensavg
