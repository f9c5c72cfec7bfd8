// Line and field scanning over bytes in memory, without copies: every piece
// is a view into the caller's buffer.
#pragma once

#include <optional>
#include <string_view>

namespace tensavg {

// Lines in order, 1-based numbers, ending at LF, CR LF or CR; the ending is
// not part of the line. A UTF-8 byte order mark before the first line is
// skipped, unless the bytes are a later piece of a file (`fileStart` false).
class LineCursor {
 public:
  explicit LineCursor(std::string_view bytes, bool fileStart = true);
  // False at the end of the bytes.
  bool Next(std::string_view& line);
  int LineNumber() const { return number_; }       // of the line Next gave last
  std::string_view Rest() const { return rest_; }  // the bytes after that line

 private:
  // Looks for a CR up to this many bytes ahead at a time.
  static constexpr std::size_t kCrWindow = 65536;
  void FindCr(const char* from, std::size_t size);

  std::string_view rest_;
  int number_ = 0;
  // The first CR at or after the line start when crFound_; else the bytes
  // from the line start up to cr_ hold none. Most files have no CR at all, so
  // one look serves many lines.
  const char* cr_ = nullptr;
  bool crFound_ = false;
};

// A number written in C-locale form (`12`, `-3.5`, `41.27E-06`, `829.`, `+1`),
// the whole text and nothing else; nullopt otherwise. Infinities and NaN are
// not numbers here.
std::optional<double> ParseDouble(std::string_view text);

std::string_view TrimBlanks(std::string_view text);  // spaces and tabs
// The text from its first byte that is not a blank on, found many bytes at
// a time: for lines led by long runs of blanks.
std::string_view WithoutLeadingBlanks(std::string_view text);

// Whitespace-separated fields (space, tab) of one line.
class FieldCursor {
 public:
  explicit FieldCursor(std::string_view line) : rest_(line) {}
  bool Next(std::string_view& field);
  std::string_view Rest() const { return TrimBlanks(rest_); }

 private:
  std::string_view rest_;
};

// Exactly `count` numbers separated by `separator` into `out`, each as
// ParseDouble reads it once the blanks around it are trimmed; false
// otherwise (then `out` may hold some of them).
bool ReadSeparatedNumbers(std::string_view text, char separator, double* out, int count);

// The fields of a line that are numbers, in order, up to `capacity` of them,
// into `out`; the others passed over. Returns how many were read.
int ReadNumericFields(std::string_view line, double* out, int capacity);

// Up to `capacity` numeric fields of a line into `out`; returns how many
// fields the line has, or -1 if one of the first `capacity` is not a number.
int ReadNumbers(std::string_view line, double* out, int capacity);

}  // namespace tensavg
