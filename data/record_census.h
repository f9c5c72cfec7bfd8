// What the data file holds, record by record: how many records of each known
// type, how many of types the reader does not take, and how many sample (AMO)
// and anisotropy (ANI) records do not hold exactly ten fields after their
// type or, for ANI, nine numbers. A good file has none of the doubtful kinds.
//
// The first pass takes the census from each record's type and the rest of its
// line, without converting a number; the numbers of the ANI records are
// checked only when asked for (a whole-file check) or as a site is loaded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/field_reader.h"

namespace tensavg {

// How a record's type is taken. The first pass takes COL and SIT exactly as
// written, in capitals; the group (BLO, BPB, CIL, BPC), AMO and ANI records
// are known by their first three letters in any case.
enum class RecordKind { None, Collection, Site, Group, Sample, Anisotropy, Unknown };
RecordKind KindOf(const FieldHead& type);

// How many records of a kind, and the line of the first one (0 for none).
struct LineTally {
  std::int64_t count = 0;
  std::int64_t firstLine = 0;

  void Add(std::int64_t line) {
    if (count++ == 0 || line < firstLine) firstLine = line;
  }
  void Merge(const LineTally& other, std::int64_t lineShift);
};

// A type the reader does not take, as far as its head tells it: the first
// four characters, and whether the type is longer than that.
struct UnknownType {
  FieldHead head;
  LineTally records;
};

// The fields after the type of an AMO or ANI record's line, measured as the
// loading reads them (text and number fields in the record's order).
enum class FieldFit { Exact, TooFew, TooMany };
struct FieldCheck {
  FieldFit fit = FieldFit::Exact;
  bool allNumbers = true;  // ANI: its nine values are whole numbers (when checked)
};
// `rest` is the record's line after the type field and the comma that ended
// it, line end excluded; `typeEndedLine`, that the type field itself ended at
// the line end. Numbers are checked only when `checkNumbers` is set. A rest
// longer than kFieldBytes has too many fields, whatever it holds.
FieldCheck CheckFields(RecordKind kind, std::string_view rest, bool typeEndedLine,
                       bool checkNumbers);
// The same read field by field, as the loading reads them. CheckFields takes
// the usual line (nine commas, no blank or quote) in one sweep instead and
// falls back on this for any other.
FieldCheck CheckFieldsOneByOne(RecordKind kind, std::string_view rest, bool typeEndedLine,
                               bool checkNumbers);

struct RecordCensus {
  static constexpr std::size_t kKeptTypes = 4;  // distinct unknown types named

  LineTally collection, site, group, sample, anisotropy;
  LineTally unknown;                      // records of every type the reader does not take
  std::vector<UnknownType> unknownTypes;  // the first kKeptTypes of them, by first line
  LineTally tooFewFields, tooManyFields;  // AMO and ANI records
  LineTally notNumbers;                   // ANI records with a value that is not a number
  bool numbersChecked = false;            // notNumbers covers every ANI record of the file

  // One record on `line`: its type, and for AMO and ANI the check of its
  // fields.
  void Add(const FieldHead& type, RecordKind kind, std::int64_t line, const FieldCheck& fields);
  // The census of the records that follow, their lines shifted by `lineShift`.
  void Merge(const RecordCensus& later, std::int64_t lineShift);

  // Whether the file holds any record at all, and any of a known type.
  bool AnyRecord() const { return KnownRecords() > 0 || unknown.count > 0; }
  std::int64_t KnownRecords() const {
    return collection.count + site.count + group.count + sample.count + anisotropy.count;
  }
  // Anything a good file does not have.
  bool Doubtful() const {
    return unknown.count + tooFewFields.count + tooManyFields.count + notNumbers.count > 0;
  }
};

// The census's findings in one or two lines, each ending with a line end,
// naming the file; empty when there is nothing to say. An empty file is said
// to be one.
std::string CensusSummary(const std::string& shownName, const RecordCensus& census);

}  // namespace tensavg
