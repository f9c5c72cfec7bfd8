// Which line of the file the reading stands on, and where chosen lines begin.
#pragma once

#include <cstdint>

namespace tensavg {

class LinePosition {
 public:
  // Reading starts at byte `offset`, the start of line `line` (1-based).
  LinePosition(std::int64_t offset, std::int64_t line) : line_(line), lineStart_(offset) {}

  std::int64_t Line() const { return line_; }
  // A line end was consumed; the next line begins at byte `offset`.
  void NextLine(std::int64_t offset) {
    ++line_;
    lineStart_ = offset;
    if (line_ == notedLine_) notedOffset_ = offset;
  }

  // Asks for the offset at which `line` begins, now if it is the current
  // line, else when it is reached; StartOfNotedLine() gives that offset, or
  // -1 while it is not known (not reached yet, or passed before the request).
  void NoteStartOfLine(std::int64_t line) {
    notedLine_ = line;
    notedOffset_ = line == line_ ? lineStart_ : -1;
  }
  std::int64_t StartOfNotedLine() const { return notedOffset_; }

 private:
  std::int64_t line_;
  std::int64_t lineStart_;  // offset at which the current line began
  std::int64_t notedLine_ = 0;
  std::int64_t notedOffset_ = -1;
};

}  // namespace tensavg
