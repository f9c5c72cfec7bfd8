/*
 * Converts between the CSV text of a selection and rows in memory. Reading goes from an opened
 * regular file to one string, then line by line through the splitting of fields and the checks of
 * each row; the first problem ends it with a message naming the line. Rows read without error are
 * sorted by site and sample, an order that later lookups depend on. Writing takes the rows in the
 * order in which the store holds them, quotes what would not read back unchanged, and passes the
 * whole text on for an atomic rewrite.
 */
#include "selection/selection_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <tuple>

#include "platform/fd_read.h"
#include "selection/blank_text.h"

namespace tensavg {
namespace {

constexpr std::string_view kFileKey = "data_file";
constexpr std::string_view kColumns = "site,site_id,sample,label,selected";
constexpr std::size_t kColumnCount = 5;
// Far above any collection's choices (tens of bytes a row), low enough to refuse a wrong file
// before it fills the memory.
constexpr std::size_t kLargestFile = std::size_t{256} << 20;

// Splits a line into its fields, undoing the quoting; empty `problem` when the line is sound.
std::vector<std::string> SplitFields(std::string_view line, std::string& problem) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  while (true) {
    std::string field;
    std::size_t start = i;
    while (start < line.size() && IsBlank(line[start])) ++start;
    // Blanks before an opening quote are dropped, but an unquoted field keeps its blanks and the
    // callers trim it. A quote further inside an unquoted field is an ordinary character.
    if (start < line.size() && line[start] == '"') {
      i = start + 1;
      while (true) {
        if (i >= line.size()) {
          problem = "a quoted field is not closed";
          return fields;
        }
        if (line[i] == '"') {
          // A doubled quote stands for one quote and does not close the field: "a""b" gives a"b.
          // The bounds check comes first because the closing quote may be the last character of
          // the line.
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      while (i < line.size() && IsBlank(line[i])) ++i;
      if (i < line.size() && line[i] != ',') {
        problem = "text after the closing quote of field " + std::to_string(fields.size() + 1);
        return fields;
      }
    } else {
      const std::size_t comma = line.find(',', i);
      const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
      field = line.substr(i, end - i);
      i = end;
    }
    fields.push_back(std::move(field));
    // The end is tested before the comma is skipped, so a line ending in a comma goes round once
    // more and yields a last empty field: "a," gives two fields, "a" one.
    if (i >= line.size()) return fields;
    ++i;  // the comma
  }
}

// Quotes a field only where SplitFields or the trimming after it would otherwise change the text.
// A carriage return needs quotes too: at the end of a line, LineReader would take it for part of a
// CRLF.
std::string CsvField(std::string_view text) {
  assert(text.find('\n') == std::string_view::npos && "a field never holds a line end");
  const bool quoted = text.find_first_of(",\"\r") != std::string_view::npos ||
                      (!text.empty() && (IsBlank(text.front()) || IsBlank(text.back())));
  if (!quoted) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// A 1-based position: digits only, from 1 to the largest int.
bool ParsePosition(std::string_view text, int& value) {
  text = Trimmed(text);
  // The digit test turns away the minus sign that from_chars would accept. Leading zeros pass, so
  // 007 is read as 7.
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  // A number too large for int, such as 2147483648, comes back as an error from from_chars, and 0
  // fails the last test.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 1;
}

// Hands out the lines one by one, consuming the view from the front. A final line end does not
// produce an extra empty line, and a last line without one is still returned.
struct LineReader {
  std::string_view text;
  int number = 0;  // of the line last returned, 1-based

  // The next line without its line end (LF or CRLF); false at the end of the text.
  bool Next(std::string_view& line) {
    if (text.empty()) return false;
    const std::size_t end = text.find('\n');
    line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number;
    return true;
  }
};

std::string At(std::string_view selectionPath, int line, std::string_view problem) {
  return ShownName(selectionPath) + ", line " + std::to_string(line) + ": " + std::string(problem);
}

// Reads one row; returns the problem, or empty.
std::string ParseRow(std::string_view line, SelectionRow& row) {
  std::string problem;
  const std::vector<std::string> fields = SplitFields(line, problem);
  if (!problem.empty()) return problem;
  // The count is checked before any field is indexed. A row may be partly filled when a later
  // check fails, so the caller must drop it on a problem.
  if (fields.size() != kColumnCount) {
    return "a row has " + std::to_string(kColumnCount) + " fields (" + std::string(kColumns) +
           "), this one " + std::to_string(fields.size());
  }
  if (!ParsePosition(fields[0], row.site)) {
    return "site must be a whole number from 1, not \"" + ShownName(fields[0]) + '"';
  }
  if (!ParsePosition(fields[2], row.sample)) {
    return "sample must be a whole number from 1, not \"" + ShownName(fields[2]) + '"';
  }
  const std::string_view selected = Trimmed(fields[4]);
  if (selected != "0" && selected != "1") {
    return "selected must be 0 or 1, not \"" + ShownName(fields[4]) + '"';
  }
  row.siteId = Trimmed(fields[1]);
  row.label = Trimmed(fields[3]);
  if (row.label.empty()) return "the label is empty";
  row.selected = selected == "1";
  return {};
}

// Rows that share site and sample but differ in site_id or label can both be present; the stable
// sort leaves these in file order.
void SortRows(std::vector<SelectionRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const SelectionRow& a, const SelectionRow& b) {
    return std::tie(a.site, a.sample) < std::tie(b.site, b.sample);
  });
}

}  // namespace

// A path without a slash is returned whole, and one ending in a slash gives an empty name.
std::string DataFileNameOf(std::string_view dataPath) {
  const std::size_t slash = dataPath.find_last_of('/');
  return std::string(slash == std::string_view::npos ? dataPath : dataPath.substr(slash + 1));
}

SelectionStore NewSelection(std::string_view dataPath) {
  return SelectionStore{DataFileNameOf(dataPath), {}};
}

// On an error the store may already hold the rows read before the bad line, not yet sorted, so a
// caller must look at the error before using them.
SelectionRead ParseSelection(std::string_view text, std::string_view selectionPath,
                             std::string_view dataPath) {
  SelectionRead read{NewSelection(dataPath), {}};
  LineReader lines{text};
  std::string_view line;

  std::string problem;
  const std::vector<std::string> first =
      lines.Next(line) ? SplitFields(line, problem) : std::vector<std::string>{};
  if (!problem.empty() || first.size() != 2 || Trimmed(first[0]) != kFileKey) {
    read.error = At(selectionPath, 1,
                    "the first line must be data_file, a comma and the name of the data file");
    return read;
  }
  // The store keeps the name taken from the data path; the one in the file only has to agree with
  // it, apart from blanks at the ends.
  if (Trimmed(first[1]) != Trimmed(read.store.dataFileName)) {
    read.error = At(selectionPath, 1,
                    "these choices belong to the data file " + ShownName(first[1]) + ", not to " +
                        ShownName(read.store.dataFileName));
    return read;
  }
  if (!lines.Next(line) || line != kColumns) {
    read.error = At(selectionPath, 2, "the columns must be " + std::string(kColumns));
    return read;
  }

  // Two rows for the same sample of the same site are one too many: which would hold?
  std::map<std::tuple<int, std::string, int, std::string>, int> seen;
  while (lines.Next(line)) {
    // Blank lines are skipped after LineReader has counted them, so the line numbers in messages
    // still match the file.
    if (Trimmed(line).empty()) continue;
    SelectionRow row;
    row.line = lines.number;
    problem = ParseRow(line, row);
    if (!problem.empty()) {
      read.error = At(selectionPath, row.line, problem);
      return read;
    }
    // The key holds the trimmed texts, so different padding does not hide a repeated row. It holds
    // copies, which leaves the row free to be moved into the store below.
    const auto [where, added] =
        seen.emplace(std::tuple(row.site, row.siteId, row.sample, row.label), row.line);
    if (!added) {
      read.error =
          At(selectionPath, row.line,
             "sample " + std::to_string(row.sample) + " of site " + std::to_string(row.site) +
                 " is given already on line " + std::to_string(where->second));
      return read;
    }
    read.store.rows.push_back(std::move(row));
  }
  SortRows(read.store.rows);
  return read;
}

SelectionRead ReadSelectionFile(const std::string& selectionPath, std::string_view dataPath) {
  const auto refused = [&](const std::string& problem) {
    return SelectionRead{NewSelection(dataPath), "Cannot read the selection file " +
                                                     ShownName(selectionPath) + ": " + problem};
  };
  // Each row and the header occupy one line, so such a name is refused before the file is opened,
  // whether or not the file exists.
  if (DataFileNameOf(dataPath).find('\n') != std::string::npos) {
    return refused("the data file's name holds a line end, which the file cannot record");
  }
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_NOCTTY
  // keeps a terminal from becoming the controlling one. What was opened is checked next.
  const int fd = ::open(selectionPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // Only a missing path counts as having no choices yet. Other failures are reported, so that an
  // unreadable file is not mistaken for an empty selection.
  if (fd < 0 && errno == ENOENT) return SelectionRead{NewSelection(dataPath), {}};
  if (fd < 0) return refused(std::strerror(errno));

  std::string text;
  std::string problem;
  struct stat status {};
  // The checks use the open descriptor, not the path, so they describe the very file that is read
  // even if the path is replaced meanwhile.
  if (::fstat(fd, &status) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    problem = "it is not a regular file";
  } else if (static_cast<std::size_t>(status.st_size) > kLargestFile) {
    problem = "it is larger than " + std::to_string(kLargestFile >> 20) + " MiB";
  } else {
    text.resize(static_cast<std::size_t>(status.st_size));
    // A file cut short while being read: what is there is read.
    const FdRead result = ReadUpTo(fd, text.data(), text.size());
    if (result.error != 0) problem = std::strerror(result.error);
    text.resize(result.got);
  }
  ::close(fd);
  if (!problem.empty()) return refused(problem);
  return ParseSelection(text, selectionPath, dataPath);
}

// A row of site 2, id 12, sample 3, label 12-A3[sma], left out, becomes 2,12,3,12-A3[sma],0. The
// row's source line number is not written.
std::string SelectionText(const SelectionStore& store) {
  std::string text = std::string(kFileKey) + ',' + CsvField(store.dataFileName) + '\n';
  text += kColumns;
  text += '\n';
  for (const SelectionRow& row : store.rows) {
    text += std::to_string(row.site) + ',' + CsvField(row.siteId) + ',' +
            std::to_string(row.sample) + ',' + CsvField(row.label) + ',' +
            (row.selected ? '1' : '0') + '\n';
  }
  return text;
}

// The file is rebuilt from the store alone, so blank lines and the row order of a hand-edited file
// do not survive a save.
std::string SaveSelection(const std::string& selectionPath, const SelectionStore& store,
                          BeforeRename beforeRename) {
  return RewriteAtomically(selectionPath, OutputKind::Selection, SelectionText(store),
                           beforeRename);
}

}  // namespace tensavg
