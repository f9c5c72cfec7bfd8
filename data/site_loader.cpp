#include "data/site_loader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "data/field_reader.h"
#include "data/file_error.h"
#include "data/number_text.h"
#include "data/plain_record.h"
#include "platform/text/utf8.h"

namespace tensavg {

namespace {

constexpr std::size_t kCoreWidth = 6;
constexpr std::string_view kHiddenMark = "XXX";
// No bound on a plain ANI line's length: its label is not kept.
constexpr std::size_t kNoLongest = static_cast<std::size_t>(-1);

// The label of a sample: the core NumberText(group number) + "-" + name, with
// leading blanks making it six characters (not bytes) when shorter, then the flag group
// "[sma]" in which a mark that is exactly "XXX" shows as ".". Written over
// `label`, whose room is reused: the usual label fits in the string itself.
void WriteSampleLabel(const LoadState& state, std::string& label) {
  // The group's core is ASCII; the name counts its characters, not its bytes.
  const std::size_t core = state.GroupCore.size() + state.SampleNameCharacters;
  const std::size_t blanks = core < kCoreWidth ? kCoreWidth - core : 0;
  const std::size_t group = state.GroupCore.size(), name = state.SampleName.size();
  label.resize(blanks + group + name + 5);
  char* out = std::fill_n(label.data(), blanks, ' ');
  out = std::copy_n(state.GroupCore.data(), group, out);
  out = std::copy_n(state.SampleName.data(), name, out);
  out[0] = '[';
  out[1] = state.HiddenS ? '.' : 's';
  out[2] = state.HiddenM ? '.' : 'm';
  out[3] = state.HiddenA ? '.' : 'a';
  out[4] = ']';
}

// The text of a field in [begin, end) as ReadTextField gives it for an
// unquoted field: leading tabs and trailing blanks removed.
std::string_view FieldText(const char* begin, const char* end) {
  while (begin != end && *begin == '\t') ++begin;
  while (end != begin && end[-1] == ' ') --end;
  return {begin, static_cast<std::size_t>(end - begin)};
}

void AssignText(std::string& value, const char* begin, const char* end) {
  const std::string_view text = FieldText(begin, end);
  value.assign(text.data(), text.size());
}

// The name read, decoded and its characters counted.
void DecodeSampleName(LoadState& state) {
  state.names.DecodeInPlace(state.SampleName);
  state.SampleNameCharacters = CharacterCount(state.SampleName);
}

// The same for a name in [begin, end) as AssignText takes it: an ASCII name
// (most are) is neither decoded nor counted, its characters being its bytes.
void TakeSampleName(LoadState& state, const char* begin, const char* end) {
  const std::string_view text = FieldText(begin, end);
  state.SampleName.assign(text.data(), text.size());
  unsigned char bits = 0;
  for (const char c : text) bits |= static_cast<unsigned char>(c);
  if (bits < 0x80) {
    state.SampleNameCharacters = text.size();
  } else {
    DecodeSampleName(state);
  }
}

bool IsHiddenMark(const char* begin, const char* end) {
  return FieldText(begin, end) == kHiddenMark;
}

// Sweeps the rest of the reader's line when it is a plain line (fields of at
// most `longest` bytes) that ends within the window: the start of the next
// line, with `line` filled in; nullptr (nothing read) for any other line.
const char* SweepPlainLine(FieldReader& reader, std::size_t longest, LineSweep& line) {
  if (reader.EndedLine()) return nullptr;
  const ByteWindow& window = reader.Window();
  const char* const begin = window.Cursor();
  const char* const end = window.End();
  if (begin == end) return nullptr;
  line = SweepLine<true>(begin, end);
  if (!IsPlainRest(begin, line, end, longest)) return nullptr;
  return AfterLineEnd(line.lineEnd, end);
}

// An AMO line of plain fields taken at once, as ReadAmo takes it field by
// field; false (nothing read) for any other.
bool ReadPlainAmo(FieldReader& reader, LoadState& state) {
  const char* const begin = reader.Window().Cursor();
  LineSweep line;
  const char* const next = SweepPlainLine(reader, kFieldBytes, line);
  if (next == nullptr) return false;
  // Each field ends one byte before the next begins.
  const char* field[11];
  field[0] = begin;
  for (int k = 1; k < 10; ++k) field[k] = line.commaAt[k - 1] + 1;
  field[10] = line.lineEnd + 1;
  const auto number = [&](int k) {
    bool whole = true;
    return ParseNumberField(
        std::string_view(field[k], static_cast<std::size_t>(field[k + 1] - 1 - field[k])), whole);
  };
  const auto hidden = [&](int k) { return IsHiddenMark(field[k], field[k + 1] - 1); };
  TakeSampleName(state, field[0], field[1] - 1);
  state.HiddenS = hidden(3);
  state.HiddenM = hidden(4);
  state.HiddenA = hidden(7);
  state.Orient1 = number(8);
  state.Orient2 = number(9);
  reader.PassRecordLine(next);
  return true;
}

void ReadAmo(FieldReader& reader, LoadState& state) {
  if (ReadPlainAmo(reader, state)) return;
  reader.ReadTextField(state.SampleName);
  DecodeSampleName(state);
  reader.SkipNumberField();
  reader.SkipNumberField();
  std::string mark;
  const auto hidden = [&] {
    reader.ReadTextField(mark);
    return mark == kHiddenMark;
  };
  state.HiddenS = hidden();
  state.HiddenM = hidden();
  reader.SkipNumberField();
  reader.SkipNumberField();
  state.HiddenA = hidden();
  state.Orient1 = reader.ReadNumberField();
  state.Orient2 = reader.ReadNumberField();
}

// The values of an ANI line of plain fields, taken at once, as ReadAni takes
// them field by field; false (nothing read) for any other line.
bool ReadPlainAni(FieldReader& reader, AniValues& values) {
  LineSweep line;
  const char* const next = SweepPlainLine(reader, kNoLongest, line);
  if (next == nullptr) return false;
  values = ReadAniNumbers(line.commaAt, line.lineEnd, reader.Window().End());
  reader.PassRecordLine(next);
  return true;
}

// The samples of a table written in order over those it held, which are
// reused: their strings keep their room, and a sample is neither built
// elsewhere and moved in nor cleared before its fields are set.
class SampleSlots {
 public:
  explicit SampleSlots(SampleTable& table) : table_(table) {}
  Sample& Next() {
    if (used_ < table_.samples.size()) return table_.samples[used_++];
    ++used_;
    return table_.samples.emplace_back();
  }
  // The samples not written over are let go.
  void Finish() {
    table_.samples.erase(table_.samples.begin() + static_cast<std::ptrdiff_t>(used_),
                         table_.samples.end());
  }

 private:
  SampleTable& table_;
  std::size_t used_ = 0;
};

// The sample of an ANI record, of the values read on `line`.
void AddSample(const LoadState& state, SampleTable& table, Sample& sample, const AniValues& values,
               std::int64_t line) {
  const auto& v = values.values;
  WriteSampleLabel(state, sample.SampleLabel);
  sample.Selected = true;
  sample.GroupNumber = state.GroupNumber;
  sample.Name.assign(state.SampleName);
  sample.Orient1 = state.Orient1;
  sample.Orient2 = state.Orient2;
  sample.ani = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
  sample.tensor.reset();
  if (!values.allNumbers) table.notNumbers.Add(line);
}

void AddSample(const LoadState& state, SampleTable& table, const AniValues& values,
               std::int64_t line) {
  AddSample(state, table, table.samples.emplace_back(), values, line);
}

// A group record's text, as the loading takes it: the group's number and
// its label text.
void TakeGroupText(LoadState& state) {
  state.GroupNumber = ParseNumber(state.GroupText);
  state.GroupCore = NumberText(state.GroupNumber) + "-";
}

void ReadAni(FieldReader& reader, const LoadState& state, SampleTable& table) {
  const std::int64_t line = reader.FieldLine();  // of the record's type
  AniValues values;
  if (!ReadPlainAni(reader, values)) {
    reader.ReadFieldHead();  // the measurement's identifier
    for (float& value : values.values) {
      bool whole = true;
      value = reader.ReadNumberField(&whole);
      values.allNumbers = values.allNumbers && whole;
    }
  }
  AddSample(state, table, values, line);
}

// The fields of an AMO line as the census kept it, its first byte at `at`:
// what ReadAmo gives.
void TakePlainAmo(const char* at, const PlainRecords::Line& kept, LoadState& state) {
  const auto hidden = [&](int k) {
    return IsHiddenMark(at + kept.fields[k], at + kept.fields[k + 1] - 1);
  };
  TakeSampleName(state, at + kept.fields[0], at + kept.fields[1] - 1);
  state.HiddenS = hidden(3);
  state.HiddenM = hidden(4);
  state.HiddenA = hidden(7);
  state.Orient1 = kept.values.values[0];
  state.Orient2 = kept.values.values[1];
}

// A group line as the census kept it: what reading its text field and the
// rest of its line gives.
void TakePlainGroup(const char* at, const PlainRecords::Line& kept, LoadState& state) {
  AssignText(state.GroupText, at + kept.fields[0], at + kept.fields[1] - 1);
  TakeGroupText(state);
}

// A line as the census kept it, its first byte at `at`, on `line`: what
// reading its type and then its fields gives. An ANI line's sample is
// written into `next()`.
template <class NextSample>
void TakeKeptLine(const char* at, const PlainRecords::Line& kept, std::int64_t line,
                  LoadState& state, SampleTable& table, NextSample next) {
  switch (kept.kind) {
    case RecordKind::Anisotropy:
      AddSample(state, table, next(), kept.values, line);
      break;
    case RecordKind::Group:
      TakePlainGroup(at, kept, state);
      break;
    default:
      TakePlainAmo(at, kept, state);
      break;
  }
}

// A plain record line as the census kept it, at the reader's position.
void TakePlainRecord(FieldReader& reader, const PlainRecords::Line& kept, LoadState& state,
                     SampleTable& table) {
  const char* const at = reader.Window().Cursor();
  TakeKeptLine(at, kept, reader.Line(), state, table,
               [&]() -> Sample& { return table.samples.emplace_back(); });
  reader.PassRecordLine(at + (kept.next - kept.at));
}

}  // namespace

void ReadSiteBody(FieldReader& reader, LoadState& state, SampleTable& table,
                  const PlainRecords* plain) {
  for (;;) {
    // A line the census kept is taken from there.
    if (plain) {
      if (const PlainRecords::Line* kept = plain->Find(reader.Offset())) {
        TakePlainRecord(reader, *kept, state, table);
        continue;
      }
    }
    if (reader.AtEndOfFile()) return;
    const FieldHead type = reader.ReadFieldHead();
    // A type field that is the last field of the file is not acted on.
    if (type.Is("SIT") || reader.AtEndOfFile()) return;
    switch (KindOf(type)) {
      case RecordKind::Group:
        reader.ReadTextField(state.GroupText);
        TakeGroupText(state);
        reader.SkipRestOfLine();
        break;
      case RecordKind::Sample:
        // Exactly ten fields; nothing after them is skipped.
        ReadAmo(reader, state);
        break;
      case RecordKind::Anisotropy:
        ReadAni(reader, state, table);
        break;
      case RecordKind::None:
        break;
      case RecordKind::Collection:
      case RecordKind::Site:
      case RecordKind::Unknown:
        reader.SkipRestOfLine();
        break;
    }
  }
}

bool ReadSiteFromPlainRecords(std::string_view bytes, std::int64_t begin, std::int64_t bodyEnd,
                              const PlainRecords& plain, LoadState& state, SampleTable& table) {
  const std::vector<PlainRecords::Line>& lines = plain.Lines();
  std::int64_t at = begin;
  for (const PlainRecords::Line& line : lines) {
    if (line.at != at) return false;
    at = line.next;
  }
  if (at != bodyEnd) return false;
  table.notNumbers = {};
  SampleSlots slots(table);
  // The reading of these bytes counts its lines from 1; each kept line is one.
  std::int64_t number = 1;
  for (const PlainRecords::Line& line : lines) {
    TakeKeptLine(bytes.data() + (line.at - begin), line, number++, state, table,
                 [&]() -> Sample& { return slots.Next(); });
  }
  slots.Finish();
  return true;
}

SampleTable LoadSite(const std::string& fileName, const SiteIndex& index, int k,
                     TextEncoding names) {
  const SiteEntry entry = index.Entry(k);
  const auto file = std::make_shared<const OpenedFile>(fileName);
  // The index says where the sites of the file the first pass read begin; in
  // any other file they would be read from the wrong places.
  if (index.file != FileIdentity{} && file->Identity() != index.file) {
    throw FileChanged(fileName);
  }
  SampleTable table;
  // A site always reads the same, whichever sites were read before it.
  LoadState state(names);
  if (entry.SiteLine > 0 && entry.BodyOffset > 0) {
    FieldReader reader(file, entry.BodyOffset, entry.SiteLine + 1);
    ReadSiteBody(reader, state, table);
  } else {
    // No offset known (line 0, or an index built by hand): count the lines.
    FieldReader reader(file, 0, 1);
    reader.SkipToLine(entry.SiteLine + 1);
    ReadSiteBody(reader, state, table);
  }
  return table;
}

}  // namespace tensavg
