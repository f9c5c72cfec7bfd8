// The field reader of the data file: typed records of comma-separated fields,
// one record to a line. A line ends with CR LF, CR alone or LF alone (files
// written on other systems use LF). A numeric field may also be ended by
// blanks, so numbers can be written "1,2,3", "1, 2, 3" or "1 2 3".
//
// The file is opened read-only and read in large chunks; every operation is
// linear in the bytes it consumes, however long a line or a field is.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tensavg {

// The start of a text field, which is all a record's type is compared by:
// its first four characters and the length of the whole field.
struct FieldHead {
  char text[4] = {};
  std::size_t size = 0;

  std::string_view View() const { return {text, size < 4 ? size : 4}; }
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

// The data file, open for reading. It is read by position, so readers on
// several threads can share it. Only a regular file is taken: the file is
// read several times from its start (once per site loading), which a pipe or
// a device cannot offer.
class OpenedFile {
 public:
  // Throws FileError naming the file when it cannot be opened or is not a
  // regular file.
  explicit OpenedFile(const std::string& fileName);
  ~OpenedFile();
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  // Reads up to `size` bytes from byte `offset` into `into`; 0 at the end of
  // the file. Throws FileError on a read error.
  std::size_t ReadAt(std::int64_t offset, char* into, std::size_t size) const;
  const std::string& Name() const { return name_; }
  std::int64_t Size() const { return size_; }  // when it was opened

 private:
  std::string name_;
  int fd_ = -1;
  std::int64_t size_ = 0;
};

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
  ~FieldReader();
  FieldReader(const FieldReader&) = delete;
  FieldReader& operator=(const FieldReader&) = delete;
  FieldReader(FieldReader&& other) noexcept;
  FieldReader& operator=(FieldReader&&) = delete;

  // Blanks are skipped. A field in double quotes is everything up to the next
  // double quote (commas and line ends included; an unclosed quote runs to the
  // end of the file), after which blanks and one comma or line end are
  // consumed. Any other field runs up to a comma or line end, which is
  // consumed; its leading tabs and trailing blanks are removed.
  std::string ReadTextField();
  // Reads a text field exactly as ReadTextField does and keeps only its head.
  // Defined here: it is taken once per record, and a field that lies whole in
  // the buffer is trimmed where it stands.
  FieldHead ReadFieldHead() {
    SkipBlanks();
    const int c = Peek();
    if (c == '"' || c == kEnd) return ReadFieldHeadSlowly();
    const char* begin = data_ + pos_;
    const char* end = data_ + size_;
    const char* p = begin;
    while (p != end && *p != ',' && *p != '\r' && *p != '\n') ++p;
    if (p == end) return ReadFieldHeadSlowly();
    fieldLine_ = line_;
    endedLine_ = false;
    const char* first = begin;
    while (first != p && *first == '\t') ++first;
    const char* last = p;
    while (last != first && last[-1] == ' ') --last;
    FieldHead head;
    head.size = static_cast<std::size_t>(last - first);
    for (std::size_t i = 0; i < sizeof head.text && i < head.size; ++i) head.text[i] = first[i];
    pos_ += static_cast<std::size_t>(p - begin);
    ConsumeFieldEnd(static_cast<unsigned char>(*p));
    return head;
  }
  // Blanks are skipped; the field runs up to a comma, blank or line end. After
  // a blank, further blanks and then one comma or line end are consumed. The
  // text is converted by ParseNumber.
  float ReadNumberField();
  // Skips the records that reading the type field and then, the type being
  // neither empty, `a` nor `b`, skipping the rest of the line would skip, as
  // long as they are plain: the type field unquoted, not led by blanks or
  // tabs, on a line that lies whole in the buffer. Stops at the first record
  // that is not plain, whose type is empty, `a` or `b`, or that begins at or
  // after byte `limit`.
  void SkipOtherRecords(std::string_view a, std::string_view b,
                        std::int64_t limit = std::numeric_limits<std::int64_t>::max());
  // Moves to the start of the next line, unless the last field read already
  // consumed a line end.
  void SkipRestOfLine();
  // Consumes characters until `line` is the current line (or the end of the
  // file); does nothing when that line has been reached already.
  void SkipToLine(std::int64_t line);
  // Consumes characters up to and including the next line end, if it begins
  // before byte `limit`. False when there is none; the position is then
  // somewhere before the limit.
  bool SkipLineEndBefore(std::int64_t limit);
  // Every character of the file has been consumed.
  bool AtEndOfFile();

  // The line the current position is on, counting from 1.
  std::int64_t Line() const { return line_; }
  // The line on which the last field read began.
  std::int64_t FieldLine() const { return fieldLine_; }
  // Bytes consumed since the start of the file.
  std::int64_t Offset() const { return bufferOffset_ + static_cast<std::int64_t>(pos_); }
  // Whether the last field read ended by consuming a line end (also true once
  // SkipRestOfLine has moved to the start of a line, so a second call keeps
  // that line).
  bool LastFieldEndedLine() const { return endedLine_; }

  // Asks the reader to note the offset at which `line` begins, now if it is
  // the current line, else when the reader reaches it; StartOfNotedLine()
  // gives that offset, or -1 while it is not known (not reached yet, or
  // passed before the request).
  void NoteStartOfLine(std::int64_t line);
  std::int64_t StartOfNotedLine() const { return notedOffset_; }

  const std::string& FileName() const { return fileName_; }
  // Keeps every byte from `offset` on in memory as reading goes on, until
  // KeepFrom is called again; -1 keeps nothing. Only bytes still in memory
  // can be kept: those from the offset of the last KeepFrom, and the current
  // chunk.
  void KeepFrom(std::int64_t offset);
  // The kept bytes from `begin` to `end`: `begin` at or after the kept
  // offset, `end` not past what has been read.
  std::string_view Kept(std::int64_t begin, std::int64_t end) const {
    assert(begin >= bufferOffset_ && begin <= end);
    assert(end <= bufferOffset_ + static_cast<std::int64_t>(size_));
    return {data_ + (begin - bufferOffset_), static_cast<std::size_t>(end - begin)};
  }

 private:
  static constexpr int kEnd = -1;

  int Peek() {
    if (pos_ == size_ && !Refill()) return kEnd;
    return static_cast<unsigned char>(data_[pos_]);
  }
  void Advance() { ++pos_; }
  bool Refill();
  FieldHead ReadFieldHeadSlowly();
  // Opens the file for reading from byte `offset`; throws FileError.
  void Open(std::int64_t offset);
  void SkipBlanks();
  // Consumes the line end at the position (CR LF, CR or LF), appending its
  // characters to `into` when given.
  void ConsumeLineEnd(std::string* into);
  // Consumes the comma or line end `c` that ends a field (anything else stays).
  void ConsumeFieldEnd(int c);
  // Appends to `into` (when given) the characters up to the first one that is a
  // comma, a line end or, with `blankEnds`, a blank, and returns that
  // character without consuming it (kEnd at the end of the file).
  int ScanToDelimiter(std::string* into, bool blankEnds);
  // Moves to the next CR or LF and returns it without consuming it (kEnd at
  // the end of the file).
  int ScanToLineEnd();

  std::string fileName_;
  std::shared_ptr<const OpenedFile> file_;  // none: the caller's bytes are all there is
  std::vector<char> buffer_;                // chunks read from the file
  const char* data_ = nullptr;              // the bytes being read: buffer_ or the caller's
  std::size_t pos_ = 0;
  std::size_t size_ = 0;
  std::int64_t bufferOffset_ = 0;  // file offset of data_[0]
  bool atEnd_ = false;
  std::int64_t line_ = 1;
  std::int64_t fieldLine_ = 1;
  bool endedLine_ = false;
  std::int64_t lineStart_ = 0;  // offset at which the current line began
  std::int64_t notedLine_ = 0;
  std::int64_t notedOffset_ = -1;
  std::int64_t keepFrom_ = -1;  // bytes from here on stay in the buffer
};

}  // namespace tensavg
