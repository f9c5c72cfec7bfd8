/*
 * Cuts the bytes of a ByteWindow into text fields, number fields and lines. A scan runs over the
 * bytes at hand and, when it reaches the window's end, moves there and asks Peek for more, so
 * pointers into the window hold only until then. Field reads clear endedLine_ and set it again
 * when a line end closes the field; the calls that take the rest of a line look at it first, so
 * that they do not swallow the next line as well.
 */
#include "data/field_reader.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "data/number_text.h"

namespace tensavg {

FieldReader::FieldReader(const std::string& fileName, std::int64_t offset, std::int64_t line)
    : FieldReader(std::make_shared<const OpenedFile>(fileName), offset, line) {}

FieldReader::FieldReader(std::shared_ptr<const OpenedFile> file, std::int64_t offset,
                         std::int64_t line)
    : fileName_(file->Name()),
      window_(std::move(file), offset),
      lines_(offset, line),
      fieldLine_(line) {
  SkipByteOrderMark(offset);
}

FieldReader::FieldReader(std::string_view bytes, std::int64_t offset, std::int64_t line,
                         std::shared_ptr<const OpenedFile> more)
    : fileName_(more ? more->Name() : std::string()),
      window_(bytes, offset, std::move(more)),
      lines_(offset, line),
      fieldLine_(line) {
  SkipByteOrderMark(offset);
}

// Only a reading from offset 0 looks for the mark; further on the same three bytes are data.
void FieldReader::SkipByteOrderMark(std::int64_t offset) {
  static constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (offset != 0 || window_.Peek() == ByteWindow::kEnd) return;
  const std::string_view start(
      window_.Cursor(), std::min<std::size_t>(kMark.size(), window_.End() - window_.Cursor()));
  if (start == kMark) window_.MoveTo(window_.Cursor() + kMark.size());
}

// CR LF counts as one line, and the Peek between the two bytes lets the pair lie across a refill
// of the window. Any other byte is left alone.
void FieldReader::ConsumeLineEnd(std::string* into) {
  const int c = window_.Peek();
  if (!IsLineEnd(c)) return;
  if (into) into->push_back(static_cast<char>(c));
  window_.Advance();
  // A line feed right after a carriage return belongs to the same line end.
  if (c == '\r' && window_.Peek() == '\n') {
    if (into) into->push_back('\n');
    window_.Advance();
  }
  lines_.NextLine(window_.Offset());
}

// Stops on the byte without consuming it. Bytes beyond `cap` are passed over but not stored: with
// cap 5, "ab" from one window and "cdefg" from the next give "abcde".
template <class Stops>
int FieldReader::Gather(std::string* into, Stops stops, std::size_t cap) {
  for (;;) {
    if (window_.Peek() == ByteWindow::kEnd) return ByteWindow::kEnd;
    const char* begin = window_.Cursor();
    const char* p = ScanUntil(begin, window_.End(), stops);
    // The size is tested first because cap - into->size() is unsigned and would wrap to a huge
    // count for a string already past the cap.
    if (into && into->size() < cap) {
      into->append(begin, std::min(static_cast<std::size_t>(p - begin), cap - into->size()));
    }
    window_.MoveTo(p);
    if (p != window_.End()) return static_cast<unsigned char>(*p);
  }
}

std::string FieldReader::ReadTextField() {
  std::string value;
  ReadTextField(value);
  return value;
}

void FieldReader::ReadTextField(std::string& value) {
  SkipBlanks();
  fieldLine_ = lines_.Line();
  endedLine_ = false;
  value.clear();
  if (window_.Peek() == '"') {
    window_.Advance();
    for (;;) {
      const int c = Gather(&value, [](char b) { return b == '"' || IsLineEnd(b); });
      if (c == ByteWindow::kEnd) return;  // never closed: the value runs to the end
      if (c == '"') {
        window_.Advance();
        break;
      }
      // A full value takes no more line ends, but they are still consumed so that the line count
      // stays right.
      if (value.size() < kFieldBytes) {
        ConsumeLineEnd(&value);
      } else {
        ConsumeLineEnd(nullptr);
      }
    }
    SkipBlanks();
    ConsumeFieldEnd(window_.Peek());
    return;
  }
  // A field that lies whole in the window is trimmed where it stands.
  if (window_.Peek() != ByteWindow::kEnd) {
    const char* begin = window_.Cursor();
    const char* p = FindFieldEnd(begin, window_.End(), false);
    // A field touching the window's end may go on in bytes not yet read, so it is left to Gather
    // below.
    if (p != window_.End() && static_cast<std::size_t>(p - begin) <= kFieldBytes) {
      const char* first = ScanUntil(begin, p, [](char b) { return b != '\t'; });
      const char* last = p;
      while (last != first && last[-1] == ' ') --last;
      value.assign(first, last);
      window_.MoveTo(p);
      ConsumeFieldEnd(static_cast<unsigned char>(*p));
      return;
    }
  }
  ConsumeFieldEnd(Gather(&value, EndsTextField));
  std::size_t first = 0;
  while (first < value.size() && value[first] == '\t') ++first;
  std::size_t last = value.size();
  while (last > first && value[last - 1] == ' ') --last;
  // The tail goes first; erasing the front would shift the text and make `last` wrong.
  value.erase(last);
  value.erase(0, first);
}

FieldHead FieldReader::ReadFieldHeadSlowly() {
  const std::string text = ReadTextField();
  FieldHead head;
  head.size = text.size();
  text.copy(head.text, sizeof head.text);
  return head;
}

float FieldReader::ReadNumberField(bool* whole) {
  float value = 0;
  TakeNumberField(&value, whole);
  return value;
}

void FieldReader::SkipNumberField() {
  TakeNumberField(nullptr, nullptr);
}

void FieldReader::TakeNumberField(float* value, bool* whole) {
  SkipBlanks();
  fieldLine_ = lines_.Line();
  endedLine_ = false;
  int delimiter = ByteWindow::kEnd;
  // Most fields are a number and nothing else: converted where they stand,
  // the conversion finding their end. (No byte that ends a field is part of
  // a number, so the number is the field's own.)
  if (value && window_.Peek() != ByteWindow::kEnd) {
    const char* begin = window_.Cursor();
    std::size_t length = 0;
    const float number = ParseNumber(
        std::string_view(begin, static_cast<std::size_t>(window_.End() - begin)), length);
    const char* p = begin + length;
    // Digits that reach the window's end may continue after a refill ("12" then "5"), and "12abc"
    // is more than a number; both fall through with the cursor still at the field's start.
    if (p != window_.End() && EndsNumberField(*p)) {
      *value = number;
      if (whole) *whole = length > 0;
      window_.MoveTo(p);
      delimiter = static_cast<unsigned char>(*p);
      if (delimiter == ' ') {
        SkipBlanks();
        delimiter = window_.Peek();
      }
      ConsumeFieldEnd(delimiter);
      return;
    }
  }
  // Any other field that lies whole in the window is converted where it
  // stands; one that runs past it is gathered into a string.
  std::string gathered;
  std::string_view text;
  if (window_.Peek() != ByteWindow::kEnd) {
    const char* begin = window_.Cursor();
    const char* p = FindFieldEnd(begin, window_.End(), true);
    window_.MoveTo(p);
    if (p != window_.End()) {
      text = std::string_view(begin, static_cast<std::size_t>(p - begin));
      delimiter = static_cast<unsigned char>(*p);
    } else {
      gathered.assign(begin, p);
      delimiter = Gather(&gathered, EndsNumberField);
      text = gathered;
    }
  }
  // Converted before the reader moves on: a refill would overwrite the text.
  if (value) {
    std::size_t length = 0;
    *value = ParseNumber(text, length);
    // "12abc" gives 12 with `whole` false, since 2 of its 5 bytes were converted; an empty field
    // gives false too.
    if (whole) *whole = !text.empty() && length == text.size();
  }
  // A blank ends the number but may stand before the real delimiter: in "3 ,4" a comma left behind
  // would read as an empty field. In "3 4" the 4 stays for the next read.
  if (delimiter == ' ') {
    SkipBlanks();
    delimiter = window_.Peek();
  }
  ConsumeFieldEnd(delimiter);
}

void FieldReader::ConsumeFieldEnd(int c) {
  if (c == ',') {
    window_.Advance();
  } else if (IsLineEnd(c)) {
    ConsumeLineEnd(nullptr);
    endedLine_ = true;
  }
}

int FieldReader::ScanToLineEnd() {
  for (;;) {
    if (window_.Peek() == ByteWindow::kEnd) return ByteWindow::kEnd;
    const char* found = FindLineEnd(window_.Cursor(), window_.End());
    window_.MoveTo(found);
    if (found != window_.End()) return static_cast<unsigned char>(*found);
  }
}

void FieldReader::SkipRestOfLine() {
  if (endedLine_) return;
  if (ScanToLineEnd() == ByteWindow::kEnd) return;
  ConsumeLineEnd(nullptr);
  // Now at the start of a line: a second call must not skip that line too.
  endedLine_ = true;
}

bool FieldReader::ReadRestOfLine(std::string& into, std::size_t cap) {
  into.clear();
  if (endedLine_) return true;
  // One byte more than `cap` is asked for, so its presence tells a longer line: with cap 3, "abc"
  // fits and "abcd" does not.
  const int c = Gather(
      &into, [](char b) { return IsLineEnd(b); }, cap + 1);
  const bool fits = into.size() <= cap;
  if (c != ByteWindow::kEnd) {
    ConsumeLineEnd(nullptr);
    endedLine_ = true;
  }
  return fits;
}

void FieldReader::SkipToLine(std::int64_t line) {
  while (lines_.Line() < line) {
    if (ScanToLineEnd() == ByteWindow::kEnd) return;
    ConsumeLineEnd(nullptr);
  }
}

// True once a line end that begins before `limit` is consumed. With limit 10, a CR at 9 and its LF
// at 10 go together, so the reading then stands at 11, past the limit.
bool FieldReader::SkipLineEndBefore(std::int64_t limit) {
  for (;;) {
    if (limit - Offset() <= 0 || window_.Peek() == ByteWindow::kEnd) return false;
    const char* end = std::min(window_.At(limit), window_.End());
    const char* found = FindLineEnd(window_.Cursor(), end);
    window_.MoveTo(found);
    if (found != end) {
      ConsumeLineEnd(nullptr);
      return true;
    }
  }
}

}  // namespace tensavg
