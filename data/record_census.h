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
// The kind of the type whose text is [text, text + size) (of which only the
// first three bytes are looked at, and only when there are three). Defined
// here: every record of the file is taken by it, twice in a report.
inline RecordKind KindOfText(const char* text, std::size_t size) {
  if (size == 0) return RecordKind::None;
  if (size < 3) return RecordKind::Unknown;
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i]));
  };
  const std::uint32_t exact = byte(0) << 16 | byte(1) << 8 | byte(2);
  const auto key = [](const char(&t)[4]) {
    return static_cast<std::uint32_t>(t[0]) << 16 | static_cast<std::uint32_t>(t[1]) << 8 |
           static_cast<std::uint32_t>(t[2]);
  };
  if (size == 3 && exact == key("COL")) return RecordKind::Collection;
  if (size == 3 && exact == key("SIT")) return RecordKind::Site;
  // Clearing bit 5 turns a lower-case ASCII letter into its capital; a byte
  // that is no letter never becomes one (bit 7 stays), so the first three
  // letters compare as in upper case, whatever the locale.
  const std::uint32_t upper = exact & 0xDFDFDFu;
  if (upper == key("AMO")) return RecordKind::Sample;
  if (upper == key("ANI")) return RecordKind::Anisotropy;
  if (upper == key("BLO") || upper == key("BPB") || upper == key("CIL") || upper == key("BPC")) {
    return RecordKind::Group;
  }
  return RecordKind::Unknown;
}
inline RecordKind KindOf(const FieldHead& type) {
  return KindOfText(type.text, type.size);
}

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
// CheckFields of a rest already known to hold nine commas and no blank or
// double quote, of at most kFieldBytes (the usual line, as SweepLine finds
// it): the same result without a second sweep.
FieldCheck CheckPlainFields(RecordKind kind, std::string_view rest, bool checkNumbers);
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
  // Defined here for the AMO and ANI records, most of a file.
  void Add(const FieldHead& type, RecordKind kind, std::int64_t line, const FieldCheck& fields) {
    if (kind != RecordKind::Sample && kind != RecordKind::Anisotropy) {
      AddOther(type, kind, line);
      return;
    }
    (kind == RecordKind::Sample ? sample : anisotropy).Add(line);
    if (fields.fit == FieldFit::TooFew) tooFewFields.Add(line);
    if (fields.fit == FieldFit::TooMany) tooManyFields.Add(line);
    if (!fields.allNumbers) notNumbers.Add(line);
  }
  // The census of the records that follow, their lines shifted by `lineShift`.
  void Merge(const RecordCensus& later, std::int64_t lineShift);
  // Add for the records of every other kind.
  void AddOther(const FieldHead& type, RecordKind kind, std::int64_t line);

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
