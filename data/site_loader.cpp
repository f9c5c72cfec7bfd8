#include "data/site_loader.h"

#include <cstddef>

#include "data/field_reader.h"
#include "data/number_text.h"

namespace tensavg {

namespace {

constexpr std::size_t kCoreWidth = 6;
constexpr std::string_view kHiddenMark = "XXX";

// The first three characters of a type field in upper case (ASCII only, so
// the result does not depend on the locale), which name the record.
class RecordKey {
 public:
  explicit RecordKey(const FieldHead& type) : size_(type.size < 3 ? type.size : 3) {
    for (std::size_t i = 0; i < size_; ++i) {
      const char c = type.text[i];
      text_[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  // Whether the key is `key`, three upper-case letters.
  bool Is(const char (&key)[4]) const {
    return size_ == 3 && text_[0] == key[0] && text_[1] == key[1] && text_[2] == key[2];
  }

 private:
  char text_[3] = {};
  std::size_t size_;
};

// The label of a sample: the core NumberText(group number) + "-" + name, with
// leading blanks making it six characters when shorter, then the flag group
// "[sma]" in which a mark that is exactly "XXX" shows as ".".
std::string SampleLabelFor(float groupNumber, const LoadState& state) {
  const std::string core = NumberText(groupNumber) + "-" + state.SampleName;
  std::string label(core.size() < kCoreWidth ? kCoreWidth - core.size() : 0, ' ');
  label += core;
  label += state.MarkS == kHiddenMark ? "[." : "[s";
  label += state.MarkM == kHiddenMark ? "." : "m";
  label += state.MarkA == kHiddenMark ? ".]" : "a]";
  return label;
}

void ReadAmo(FieldReader& reader, LoadState& state) {
  state.SampleName = reader.ReadTextField();
  reader.ReadNumberField();
  reader.ReadNumberField();
  state.MarkS = reader.ReadTextField();
  state.MarkM = reader.ReadTextField();
  reader.ReadNumberField();
  reader.ReadNumberField();
  state.MarkA = reader.ReadTextField();
  state.Orient1 = reader.ReadNumberField();
  state.Orient2 = reader.ReadNumberField();
}

void ReadAni(FieldReader& reader, const LoadState& state, SampleTable& table) {
  Sample sample;
  sample.GroupNumber = ParseNumber(state.GroupText);
  sample.SampleLabel = SampleLabelFor(sample.GroupNumber, state);
  sample.Selected = true;
  sample.Name = state.SampleName;
  sample.Orient1 = state.Orient1;
  sample.Orient2 = state.Orient2;
  reader.ReadTextField();  // the measurement's identifier
  Measurement& m = sample.ani;
  for (float* value : {&m.D1, &m.I1, &m.K1, &m.D2, &m.I2, &m.K2, &m.D3, &m.I3, &m.K3}) {
    *value = reader.ReadNumberField();
  }
  table.samples.push_back(std::move(sample));
}

}  // namespace

void ReadSiteBody(FieldReader& reader, LoadState& state, SampleTable& table) {
  if (reader.AtEndOfFile()) return;
  FieldHead type = reader.ReadFieldHead();
  // A type field that is the last field of the file is not acted on.
  while (!type.Is("SIT") && !reader.AtEndOfFile()) {
    const RecordKey key(type);
    if (key.Is("BLO") || key.Is("BPB") || key.Is("CIL") || key.Is("BPC")) {
      state.GroupText = reader.ReadTextField();
      reader.SkipRestOfLine();
    } else if (key.Is("AMO")) {
      // Exactly ten fields; nothing after them is skipped.
      ReadAmo(reader, state);
    } else if (key.Is("ANI")) {
      ReadAni(reader, state, table);
    } else if (!type.Empty()) {
      reader.SkipRestOfLine();
    }
    // An empty type (an empty line, or a lone comma) reads the next field as
    // the next type.
    if (!reader.AtEndOfFile()) type = reader.ReadFieldHead();
  }
}

SampleTable LoadSite(const std::string& fileName, const SiteIndex& index, int k) {
  const SiteEntry entry = index.Entry(k);
  SampleTable table;
  // A site always reads the same, whichever sites were read before it.
  LoadState state;
  if (entry.SiteLine > 0 && entry.BodyOffset > 0) {
    FieldReader reader(fileName, entry.BodyOffset, entry.SiteLine + 1);
    ReadSiteBody(reader, state, table);
  } else {
    // No offset known (line 0, or an index built by hand): count the lines.
    FieldReader reader(fileName);
    reader.SkipToLine(entry.SiteLine + 1);
    ReadSiteBody(reader, state, table);
  }
  return table;
}

}  // namespace tensavg
