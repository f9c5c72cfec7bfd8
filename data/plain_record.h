// The usual record line taken at once: an ANI or AMO record whose fields are
// plain (no blank, no double quote, exactly ten fields after the type) and
// whose line lies whole in memory. Such a line is the same read field by
// field (FieldReader) as read here; any other line is left to the field
// reader, so these are fast paths that give the same values by construction.
//
// The report's census reads each site's plain lines (and the text of its
// plain group records) once and keeps what the loading needs of them
// (PlainRecords); the loading takes it from there, and a site whose every
// line was kept is loaded from them alone.
//
// On processors with 256-bit vectors (HasWideVectors), and again with
// 512-bit ones (HasWidestVectors), the sweep and the ANI numbers have wide
// forms, chosen once per run of lines (WidestLineForms), that give the same
// results bit for bit; tests/test_data_plain_lines.cpp holds each to the
// narrow one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/byte_window.h"
#include "data/record_census.h"

namespace tensavg {

// The nine values of an ANI record in file order (D1, I1, K1, ..., K3), each
// ParseNumber of its field, and whether every field is all a number.
struct AniValues {
  float values[9] = {};
  bool allNumbers = true;
};

// The nine number fields of a plain ANI line: commas[0] is the comma before
// the first, commas[1..8] those between them, and the last ends at lineEnd;
// none holds a blank or a line end. The bytes up to `end` (past the line end)
// may be read.
AniValues ReadAniNumbers(const char* const* commas, const char* lineEnd, const char* end);
// The same into `values` on processors with HasWideVectors(): four fields
// at once in 256-bit vectors, with the same floats.
void ReadAniNumbersWide(const char* const* commas, const char* lineEnd, const char* end,
                        AniValues& values);
// The same on processors with HasWidestVectors(): the first eight fields at
// once in 512-bit vectors, with the same floats.
void ReadAniNumbersWidest(const char* const* commas, const char* lineEnd, const char* end,
                          AniValues& values);
// The sweep (SweepLine<true>) and the ANI numbers (ReadAniNumbers) at the
// given width, which the processor must have: the same results at each.
inline void SweepLineAt(PlainLineWidth width, const char* p, const char* end, LineSweep& line) {
  if (width == PlainLineWidth::kWidest) {
    SweepLineWidest(p, end, line);
  } else if (width == PlainLineWidth::kWide) {
    SweepLineWide(p, end, line);
  } else {
    line = SweepLine<true>(p, end);
  }
}
inline void ReadAniNumbersAt(PlainLineWidth width, const char* const* commas, const char* lineEnd,
                             const char* end, AniValues& values) {
  if (width == PlainLineWidth::kWidest) {
    ReadAniNumbersWidest(commas, lineEnd, end, values);
  } else if (width == PlainLineWidth::kWide) {
    ReadAniNumbersWide(commas, lineEnd, end, values);
  } else {
    values = ReadAniNumbers(commas, lineEnd, end);
  }
}

// The last two fields of a plain line, from the byte after `first` up to
// `second` and from the byte after `second` up to `lineEnd`, each as
// ParseNumberField reads it (a short one read as ReadAniNumbers reads it).
// The bytes up to `end` (past the line end) may be read.
void ReadNumberPair(const char* first, const char* second, const char* lineEnd, const char* end,
                    float& x, float& y);

// Whether `line` (a SweepLine from the first byte after a record's type and
// its comma) is of a plain record, its fields taken at once: nine commas, no
// blank or quote after the first, none leading the first field, the line end
// in memory and at most `longest` bytes away.
inline bool IsPlainRest(const char* begin, const LineSweep& line, const char* end,
                        std::size_t longest) {
  return line.lineEnd != end && line.commas == 9 && !line.blankOrQuoteAfterComma && *begin != ' ' &&
         *begin != '"' && static_cast<std::size_t>(line.lineEnd - begin) <= longest;
}

// The byte after the line end at `lineEnd` (CR LF, CR or LF), or null when a
// CR is the last byte in memory, whose line end may go on.
inline const char* AfterLineEnd(const char* lineEnd, const char* end) {
  const char* next = lineEnd + 1;
  if (*lineEnd == '\r') {
    if (next == end) return nullptr;
    if (*next == '\n') ++next;
  }
  return next;
}

// The plain AMO and ANI lines of one site as the census found them, in file
// order, up to a bound, so that memory stays that of the bytes kept for the
// site: what the loading of the same bytes takes from them instead of
// reading the lines again.
class PlainRecords {
 public:
  // Filled in by the census where it stands: nothing is cleared first.
  struct Line {
    Line() {}
    std::int64_t at;    // offset of the line's first byte, its type's
    std::int64_t next;  // offset of the next line
    RecordKind kind;    // RecordKind::Anisotropy, RecordKind::Sample or RecordKind::Group
    // ANI: its nine values. AMO: values[0] and [1] are its last two fields'.
    AniValues values;
    // AMO: where its fields 0, 1, 3, 4, 5, 7 and 8 begin, counted from `at`
    // (the others are not set): its name and its three marks, fields 0, 3, 4
    // and 7, each end one byte before the next begins.
    // A group record: its text field (blanks before it passed over) is
    // fields[0] up to one byte before fields[1].
    std::uint32_t fields[11];
  };
  // About the memory of the bytes kept for a site (ByteWindow::kKeptBytes),
  // and some twenty times the lines of a site of 200 samples.
  static constexpr std::size_t kMostLines = 8192;

  void Clear() {
    lines_.clear();
    cursor_ = 0;
  }
  // Room for one more line, to be filled in where it stands; null once the
  // bound is reached.
  Line* Add() {
    if (lines_.size() >= kMostLines) return nullptr;
    return &lines_.emplace_back();
  }
  // The line that begins at `at`, if it was kept. Asked in file order, each
  // asking moves on from where the last one stopped.
  const Line* Find(std::int64_t at) const {
    while (cursor_ < lines_.size() && lines_[cursor_].at < at) ++cursor_;
    if (cursor_ < lines_.size() && lines_[cursor_].at == at) return &lines_[cursor_];
    return nullptr;
  }
  // Asking starts again from the first line.
  void Rewind() const { cursor_ = 0; }
  // Every line kept, in file order.
  const std::vector<Line>& Lines() const { return lines_; }

 private:
  std::vector<Line> lines_;
  mutable std::size_t cursor_ = 0;
};

}  // namespace tensavg
