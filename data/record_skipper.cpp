#include "data/record_skipper.h"

namespace tensavg {

namespace {

// a == b for the few characters of a type, without a call to memcmp.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

void SkipOtherRecords(FieldReader& reader, std::string_view a, std::string_view b,
                      std::int64_t limit) {
  const ByteWindow& window = reader.Window();
  const char* const end = window.End();
  // Records are skipped only where they begin before `last`.
  const char* const last = window.At(limit);
  // The position after each record passed is where the next one begins.
  for (const char* type = window.Cursor();;) {
    if (type >= last) return;
    const char c = *type;
    if (c == ' ' || c == '\t' || c == '"' || c == ',' || IsLineEnd(c)) return;
    const char* typeEnd = ScanUntil(type + 1, end, EndsTextField);
    if (typeEnd == end) return;
    const char* trimmed = typeEnd;
    while (trimmed[-1] == ' ') --trimmed;
    const std::string_view text(type, static_cast<std::size_t>(trimmed - type));
    if (SameText(text, a) || SameText(text, b)) return;
    const char* lineEnd = IsLineEnd(*typeEnd) ? typeEnd : FindLineEnd(typeEnd + 1, end);
    if (lineEnd == end) return;
    const char* next = lineEnd + 1;
    if (*lineEnd == '\r') {
      if (next == end) return;  // a line feed may follow in the next chunk
      if (*next == '\n') ++next;
    }
    reader.PassRecordLine(next);
    type = next;
  }
}

}  // namespace tensavg
