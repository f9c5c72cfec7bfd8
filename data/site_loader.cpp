#include "data/site_loader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "data/field_reader.h"
#include "data/file_error.h"
#include "data/number_text.h"
#include "platform/text/utf8.h"

namespace tensavg {

namespace {

constexpr std::size_t kCoreWidth = 6;
constexpr std::string_view kHiddenMark = "XXX";

// The label of a sample: the core NumberText(group number) + "-" + name, with
// leading blanks making it six characters (not bytes) when shorter, then the flag group
// "[sma]" in which a mark that is exactly "XXX" shows as ".".
std::string SampleLabelFor(const LoadState& state) {
  // The group's core is ASCII; the name counts its characters, not its bytes.
  const std::size_t core = state.GroupCore.size() + CharacterCount(state.SampleName);
  std::string label;
  label.reserve(std::max(core, kCoreWidth) + 5);
  label.append(core < kCoreWidth ? kCoreWidth - core : 0, ' ');
  label += state.GroupCore;
  label += state.SampleName;
  label += state.MarkS == kHiddenMark ? "[." : "[s";
  label += state.MarkM == kHiddenMark ? "." : "m";
  label += state.MarkA == kHiddenMark ? ".]" : "a]";
  return label;
}

void ReadAmo(FieldReader& reader, LoadState& state) {
  reader.ReadTextField(state.SampleName);
  state.SampleName = state.names.Decode(state.SampleName);
  reader.SkipNumberField();
  reader.SkipNumberField();
  reader.ReadTextField(state.MarkS);
  reader.ReadTextField(state.MarkM);
  reader.SkipNumberField();
  reader.SkipNumberField();
  reader.ReadTextField(state.MarkA);
  state.Orient1 = reader.ReadNumberField();
  state.Orient2 = reader.ReadNumberField();
}

void ReadAni(FieldReader& reader, const LoadState& state, SampleTable& table) {
  Sample sample;
  sample.GroupNumber = state.GroupNumber;
  sample.SampleLabel = SampleLabelFor(state);
  sample.Selected = true;
  sample.Name = state.SampleName;
  sample.Orient1 = state.Orient1;
  sample.Orient2 = state.Orient2;
  const std::int64_t line = reader.FieldLine();  // of the record's type
  reader.ReadFieldHead();                        // the measurement's identifier
  Measurement& m = sample.ani;
  bool allNumbers = true;
  for (float* value : {&m.D1, &m.I1, &m.K1, &m.D2, &m.I2, &m.K2, &m.D3, &m.I3, &m.K3}) {
    bool whole = true;
    *value = reader.ReadNumberField(&whole);
    allNumbers = allNumbers && whole;
  }
  if (!allNumbers) table.notNumbers.Add(line);
  table.samples.push_back(std::move(sample));
}

}  // namespace

void ReadSiteBody(FieldReader& reader, LoadState& state, SampleTable& table) {
  if (reader.AtEndOfFile()) return;
  FieldHead type = reader.ReadFieldHead();
  // A type field that is the last field of the file is not acted on.
  while (!type.Is("SIT") && !reader.AtEndOfFile()) {
    switch (KindOf(type)) {
      case RecordKind::Group:
        reader.ReadTextField(state.GroupText);
        state.GroupNumber = ParseNumber(state.GroupText);
        state.GroupCore = NumberText(state.GroupNumber) + "-";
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
    // An empty type (an empty line, or a lone comma) reads the next field as
    // the next type.
    if (!reader.AtEndOfFile()) type = reader.ReadFieldHead();
  }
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
