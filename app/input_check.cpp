#include "app/input_check.h"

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

void InputCheck::Start(const RecordCensus& census) {
  census_ = census;
  noted_.clear();
}

void InputCheck::NoteSite(int position, const SampleTable& table) {
  if (!census_ || census_->numbersChecked || position < 0) return;
  const auto at = static_cast<std::size_t>(position);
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
