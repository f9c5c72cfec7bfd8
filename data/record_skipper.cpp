#include "data/record_skipper.h"

#include "data/number_text.h"
#include "data/plain_record.h"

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

// A line cut by the end of the bytes in memory is read on up to this many
// bytes from its start: past it, it holds no plain record.
constexpr std::ptrdiff_t kLongestReadOn = 2 * kFieldBytes;

}  // namespace

void SkipOtherRecords(FieldReader& reader, std::string_view a, std::string_view b,
                      std::int64_t limit, RecordCensus* census, bool checkNumbers,
                      PlainRecords* plain) {
  const ByteWindow& window = reader.Window();
  const PlainLineWidth width = WidestLineForms();
  const char* end = window.End();
  // Records are skipped only where they begin before `last`.
  const char* last = window.At(limit);
  // The position after each record passed is where the next one begins.
  for (const char* type = window.Cursor();;) {
    if (type >= last) return;
    const char c = *type;
    if (c == ' ' || c == '\t' || c == '"' || c == ',' || IsLineEnd(c)) return;
    // The type field ends at the first comma or at the line end.
    // The report's pass reads the plain lines, from their commas.
    LineSweep line;
    if (!plain) {
      line = SweepLine(type + 1, end);
    } else {
      SweepLineAt(width, type + 1, end, line);
    }
    const char* const lineEnd = line.lineEnd;
    // A line cut by the end of the bytes in memory (a line feed may follow a
    // CR in the next chunk) is read on, when it may be of a record's size.
    if (lineEnd == end || (*lineEnd == '\r' && lineEnd + 1 == end)) {
      if (end - type > kLongestReadOn || !reader.ReadMore()) return;
      end = window.End();
      last = window.At(limit);
      type = window.Cursor();
      continue;
    }
    const bool typeEndedLine = line.firstComma == nullptr;
    const char* const typeEnd = typeEndedLine ? lineEnd : line.firstComma;
    const char* trimmed = typeEnd;
    while (trimmed[-1] == ' ') --trimmed;
    const std::string_view text(type, static_cast<std::size_t>(trimmed - type));
    if (SameText(text, a) || SameText(text, b)) return;
    const char* next = lineEnd + 1;
    if (*lineEnd == '\r' && *next == '\n') ++next;
    if (census || plain) {
      const RecordKind kind = KindOfText(text.data(), text.size());
      FieldCheck check;
      if (kind == RecordKind::Sample || kind == RecordKind::Anisotropy) {
        const std::string_view rest =
            typeEndedLine
                ? std::string_view()
                : std::string_view(typeEnd + 1, static_cast<std::size_t>(lineEnd - typeEnd - 1));
        // The usual line: ten plain fields after the type (nine commas more).
        const bool usual = !typeEndedLine && !line.blankOrQuoteAfterComma && line.commas == 10 &&
                           rest.size() <= kFieldBytes;
        PlainRecords::Line* kept = usual && plain ? plain->Add() : nullptr;
        if (kept) {
          const std::int64_t at = reader.Offset();
          kept->at = at;
          kept->next = at + (next - type);
          kept->kind = kind;
          if (kind == RecordKind::Anisotropy) {
            // The type's comma, then the label's and those between the numbers.
            ReadAniNumbersAt(width, &line.commaAt[1], lineEnd, end, kept->values);
            if (checkNumbers) check.allNumbers = kept->values.allNumbers;
          } else {
            // Only the fields the loading takes: the name and the three marks.
            const auto begins = [&](int k) {
              kept->fields[k] = static_cast<std::uint32_t>(line.commaAt[k] + 1 - type);
            };
            begins(0);
            begins(1);
            begins(3);
            begins(4);
            begins(5);
            begins(7);
            begins(8);
            ReadNumberPair(line.commaAt[8], line.commaAt[9], lineEnd, end, kept->values.values[0],
                           kept->values.values[1]);
          }
        } else if (usual) {
          check = CheckPlainFields(kind, rest, checkNumbers);
        } else {
          check = CheckFields(kind, rest, typeEndedLine, checkNumbers);
        }
      } else if (kind == RecordKind::Group && plain && !typeEndedLine) {
        // Its text field, unquoted and of at most kFieldBytes, is kept where
        // it lies; the loading takes it as ReadTextField would.
        const char* first = typeEnd + 1;
        while (*first == ' ') ++first;
        const char* const fieldEnd = line.commas >= 2 ? line.commaAt[1] : lineEnd;
        if (*first != '"' && static_cast<std::size_t>(fieldEnd - first) <= kFieldBytes) {
          if (PlainRecords::Line* kept = plain->Add()) {
            const std::int64_t at = reader.Offset();
            kept->at = at;
            kept->next = at + (next - type);
            kept->kind = kind;
            kept->fields[0] = static_cast<std::uint32_t>(first - type);
            kept->fields[1] = static_cast<std::uint32_t>(fieldEnd + 1 - type);
          }
        }
      }
      if (census) {
        // Only a type of no known kind is named by its head.
        FieldHead head;
        if (kind == RecordKind::Unknown) {
          head.size = text.size();
          text.copy(head.text, sizeof head.text);
        }
        census->Add(head, kind, reader.Line(), check);
      }
    }
    reader.PassRecordLine(next);
    type = next;
  }
}

}  // namespace tensavg
