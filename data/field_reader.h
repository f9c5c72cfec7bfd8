// The tokenizer of the data file: typed records of comma-separated fields,
// one record to a line. A line ends with CR LF, CR alone or LF alone (files
// written on other systems use LF). A numeric field may also be ended by
// blanks, so numbers can be written "1,2,3", "1, 2, 3" or "1 2 3". A UTF-8
// byte-order mark at the start of the file is passed over.
//
// The bytes come from a ByteWindow, read in large chunks; every operation is
// linear in the bytes it consumes, however long a line or a field is, and
// memory stays bounded: a field's text is kept up to kFieldBytes (4 KiB) and
// the rest of it is passed over. No field of a data file comes near that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "data/byte_window.h"
#include "data/line_position.h"
#include "data/opened_file.h"

namespace tensavg {

// The start of a text field, which is all a record's type is compared by:
// its first four characters and the length of the whole field.
struct FieldHead {
  char text[4] = {};
  std::size_t size = 0;

  // Whether the field is exactly `s`, of at most four characters.
  bool Is(std::string_view s) const {
    if (s.size() != size || size > sizeof text) return false;
    for (std::size_t i = 0; i < size; ++i) {
      if (s[i] != text[i]) return false;
    }
    return true;
  }
  bool Empty() const { return size == 0; }
};

// The bytes that end a field: a comma or a line end, and for a number a
// blank too.
inline bool IsLineEnd(int c) {
  return c == '\r' || c == '\n';
}
inline bool EndsTextField(char c) {
  return c == ',' || IsLineEnd(c);
}
inline bool EndsNumberField(char c) {
  return c == ',' || c == ' ' || IsLineEnd(c);
}

// The most of a field's text a reading keeps.
inline constexpr std::size_t kFieldBytes = 4096;

class FieldReader {
 public:
  // Opens the file and starts reading at byte `offset`, which must be the start
  // of line `line` (1-based) for the line numbers to be right. Throws FileError
  // when the file cannot be opened.
  explicit FieldReader(const std::string& fileName, std::int64_t offset = 0, std::int64_t line = 1);
  // The same on a file opened already, which may be shared.
  FieldReader(std::shared_ptr<const OpenedFile> file, std::int64_t offset, std::int64_t line);
  // Reads `bytes`, which are the file's bytes from `offset` on (the start of
  // line `line`), without copying them; they must outlive the reader. When
  // they are used up the file ends there, unless `more` is given: then it is
  // read on from the byte after them.
  FieldReader(std::string_view bytes, std::int64_t offset, std::int64_t line,
              std::shared_ptr<const OpenedFile> more);
  FieldReader(FieldReader&& other) noexcept = default;
  FieldReader& operator=(FieldReader&&) = delete;

  // Blanks are skipped. A field in double quotes is everything up to the next
  // double quote (commas and line ends included; an unclosed quote runs to the
  // end of the file), after which blanks and one comma or line end are
  // consumed. Any other field runs up to a comma or line end, which is
  // consumed; its leading tabs and trailing blanks are removed.
  std::string ReadTextField();
  // The same into `value`, whose room is reused.
  void ReadTextField(std::string& value);
  // Reads a text field exactly as ReadTextField does and keeps only its head.
  // Defined here: it is taken once per record, and a field that lies whole in
  // the window is trimmed where it stands.
  FieldHead ReadFieldHead() {
    SkipBlanks();
    const int c = window_.Peek();
    if (c == '"' || c == ByteWindow::kEnd) return ReadFieldHeadSlowly();
    const char* begin = window_.Cursor();
    const char* p = FindFieldEnd(begin, window_.End(), false);
    if (p == window_.End()) return ReadFieldHeadSlowly();
    fieldLine_ = lines_.Line();
    endedLine_ = false;
    const char* first = ScanUntil(begin, p, [](char b) { return b != '\t'; });
    const char* last = p;
    while (last != first && last[-1] == ' ') --last;
    FieldHead head;
    head.size = static_cast<std::size_t>(last - first);
    for (std::size_t i = 0; i < sizeof head.text && i < head.size; ++i) head.text[i] = first[i];
    window_.MoveTo(p);
    ConsumeFieldEnd(static_cast<unsigned char>(*p));
    return head;
  }
  // Blanks are skipped; the field runs up to a comma, blank or line end. After
  // a blank, further blanks and then one comma or line end are consumed. The
  // text is converted by ParseNumber. With `whole`, sets it to whether the
  // text is all a number (not empty, and ParseNumber reads all of it).
  float ReadNumberField(bool* whole = nullptr);
  // Reads a number field exactly as ReadNumberField does, without converting it.
  void SkipNumberField();
  // Moves to the start of the next line, unless the last field read already
  // consumed a line end.
  void SkipRestOfLine();
  // SkipRestOfLine, keeping the bytes passed over (line end excluded) in
  // `into` when there are at most `cap` of them; false when there are more.
  bool ReadRestOfLine(std::string& into, std::size_t cap);
  // Whether the last field read ended by consuming a line end.
  bool EndedLine() const { return endedLine_; }
  // Consumes characters until `line` is the current line (or the end of the
  // file); does nothing when that line has been reached already.
  void SkipToLine(std::int64_t line);
  // Consumes characters up to and including the next line end, if it begins
  // before byte `limit`. False when there is none; the position is then
  // somewhere before the limit.
  bool SkipLineEndBefore(std::int64_t limit);
  // Every character of the file has been consumed.
  bool AtEndOfFile() { return window_.Peek() == ByteWindow::kEnd; }

  // The line the current position is on, counting from 1.
  std::int64_t Line() const { return lines_.Line(); }
  // The line on which the last field read began.
  std::int64_t FieldLine() const { return fieldLine_; }
  // Bytes consumed since the start of the file.
  std::int64_t Offset() const { return window_.Offset(); }

  // See LinePosition.
  void NoteStartOfLine(std::int64_t line) { lines_.NoteStartOfLine(line); }
  std::int64_t StartOfNotedLine() const { return lines_.StartOfNotedLine(); }

  const std::string& FileName() const { return fileName_; }
  // See ByteWindow.
  void KeepFrom(std::int64_t offset) { window_.KeepFrom(offset); }
  bool KeptAll() const { return window_.KeptAll(); }
  std::string_view Kept(std::int64_t begin, std::int64_t end) const {
    return window_.Kept(begin, end);
  }

  // For readers that pass over whole lines where they lie in memory (the
  // record skipper): the bytes in memory, and passing over a record's line up
  // to `next`, the start of the line after it.
  const ByteWindow& Window() const { return window_; }
  // More of the file in memory, what is unread kept (ByteWindow::ReadMore).
  bool ReadMore() { return window_.ReadMore(); }
  void PassRecordLine(const char* next) {
    window_.MoveTo(next);
    fieldLine_ = lines_.Line();
    lines_.NextLine(window_.Offset());
    endedLine_ = true;
  }

 private:
  FieldHead ReadFieldHeadSlowly();
  // At the start of the file: moves past a UTF-8 byte-order mark, if there is one.
  void SkipByteOrderMark(std::int64_t offset);
  // The number field's reading: its text, converted into `value` when given.
  void TakeNumberField(float* value, bool* whole);
  void SkipBlanks() {
    while (window_.Peek() == ' ') window_.Advance();
  }
  // Consumes the line end at the position (CR LF, CR or LF), appending its
  // characters to `into` when given.
  void ConsumeLineEnd(std::string* into);
  // Consumes the comma or line end `c` that ends a field (anything else stays).
  void ConsumeFieldEnd(int c);
  // Appends to `into` (when given, and while it holds fewer than `cap`
  // bytes) the bytes up to the first for which `stops` holds, reading on
  // across chunks, and returns that byte without consuming it (kEnd at the
  // end of the file).
  template <class Stops>
  int Gather(std::string* into, Stops stops, std::size_t cap = kFieldBytes);
  // Moves to the next CR or LF and returns it without consuming it (kEnd at
  // the end of the file).
  int ScanToLineEnd();

  std::string fileName_;
  ByteWindow window_;
  LinePosition lines_;
  std::int64_t fieldLine_ = 1;
  // Whether the last field read ended by consuming a line end (also true once
  // SkipRestOfLine has moved to the start of a line, so a second call keeps
  // that line).
  bool endedLine_ = false;
};

}  // namespace tensavg
