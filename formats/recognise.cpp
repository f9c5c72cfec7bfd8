// Which format a file is in, and reading it whichever it is.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

#include "formats/reader_support.h"
#include "formats/readers.h"
#include "formats/text_scan.h"
#include "platform/fd_read.h"
#include "platform/ordered_work.h"

namespace tensavg {

namespace {

// Lines looked at for the instrument's block header: the first block's name
// line is the file's first, but a title may come before it.
constexpr int kHeaderSearchLines = 5;

bool IsBlankLine(std::string_view line) {
  return TrimBlanks(line).empty();
}

// A line whose type field (up to the first comma) is a record type: exactly
// the three letters, or, `loose`, beginning with them, as the collection
// reader takes it.
bool IsCollectionRecord(std::string_view line, bool loose = false) {
  const std::size_t comma = line.find(',');
  std::string_view type = TrimBlanks(line.substr(0, comma));
  if (loose ? type.size() < 3 : type.size() != 3) return false;
  char key[3];
  for (int i = 0; i < 3; ++i) key[i] = static_cast<char>(type[i] & ~0x20);  // ASCII upper case
  const std::string_view upper(key, 3);
  for (const char* record : {"COL", "SIT", "BLO", "BPB", "CIL", "BPC", "AMO", "ANI"}) {
    if (upper == record) return true;
  }
  return false;
}

// Numeric fields after an optional leading name: -1 if a later field is not
// a number.
int CountNumbers(std::string_view line, bool& named) {
  FieldCursor fields(line);
  std::string_view first;
  if (!fields.Next(first)) return 0;
  named = !ParseDouble(first).has_value();
  const int rest = ReadNumbers(fields.Rest(), nullptr, 0);
  double ignored[8];
  if (ReadNumbers(fields.Rest(), ignored, 8) < 0) return -1;
  return rest + (named ? 0 : 1);
}

}  // namespace

InputFormat DetectFormat(std::string_view bytes) {
  LineCursor lines(bytes);
  std::string_view line;
  std::vector<std::string_view> firstLines;
  while (firstLines.size() < kHeaderSearchLines && lines.Next(line)) {
    if (!IsBlankLine(line)) firstLines.push_back(line);
  }
  if (firstLines.empty()) return InputFormat::Collection;  // an empty collection
  const std::string_view first = firstLines[0];
  if (first.starts_with("tab") && first.find('\t') != std::string_view::npos) {
    return InputFormat::Magic;
  }
  for (const std::string_view l : firstLines) {
    if (l.find("ANISOTROPY OF SUSCEPTIBILITY") != std::string_view::npos) return InputFormat::Asc;
  }
  if (IsCollectionRecord(first)) return InputFormat::Collection;
  bool named = false;
  const int count = CountNumbers(first, named);
  if (count >= 0) {
    if (named && (count == 0 || count == 2 || count == 4) && firstLines.size() > 1) {
      bool nextNamed = false;
      if (CountNumbers(firstLines[1], nextNamed) == 5 && !nextNamed) return InputFormat::K15;
    }
    if (count == 6 || count == 7) return InputFormat::S;
  }
  // A collection file may begin with a line of its own before its records
  // (the reader skips what it does not know); it is still read as one.
  for (const std::string_view l : firstLines) {
    if (IsCollectionRecord(l, true)) return InputFormat::Collection;
  }
  return InputFormat::Unknown;
}

std::optional<InputFormat> ParseInputFormat(std::string_view name) {
  for (const InputFormat format : {InputFormat::Collection, InputFormat::Magic, InputFormat::Asc,
                                   InputFormat::K15, InputFormat::S}) {
    if (name == FormatName(format)) return format;
  }
  return std::nullopt;
}

const char* FormatName(InputFormat format) {
  switch (format) {
    case InputFormat::Collection:
      return "collection";
    case InputFormat::Magic:
      return "magic";
    case InputFormat::Asc:
      return "asc";
    case InputFormat::K15:
      return "k15";
    case InputFormat::S:
      return "s";
    case InputFormat::Unknown:
      break;
  }
  return "unknown";
}

SpecimenPieces ReadSpecimenPieces(std::string_view bytes, const std::string& fileName,
                                  InputFormat format, const MagicLinks* links, const PieceUse* use,
                                  WorkerPool* pool) {
  if (format == InputFormat::Unknown) format = DetectFormat(bytes);
  switch (format) {
    case InputFormat::Magic:
      return ReadMagic(bytes, fileName, links, use, pool);
    case InputFormat::Asc:
      return ReadAsc(bytes, fileName, use);
    case InputFormat::K15:
      return ReadK15(bytes, fileName, use);
    case InputFormat::S:
      return ReadSFile(bytes, fileName, use);
    case InputFormat::Collection: {
      SpecimenPieces set;
      set.head.format = InputFormat::Collection;
      return set;
    }
    case InputFormat::Unknown:
      break;
  }
  SpecimenPieces set;
  set.head.refused = true;
  AddProblem(set.head, fileName, 0,
             "not a file TENSAVG reads: expected a collection file, a MagIC specimens table, "
             "the instrument's ASC output, a K15 file or an s file (six components a line)");
  return set;
}

SpecimenSet ReadSpecimens(std::string_view bytes, const std::string& fileName, InputFormat format,
                          const MagicLinks* links) {
  return JoinedSet(ReadSpecimenPieces(bytes, fileName, format, links));
}

namespace {

// The whole file, or nullopt if it cannot be read.
std::optional<std::string> ReadBytes(const std::string& path) {
  // Read straight into a string of the file's size: a string stream would
  // copy the bytes twice and grow by doubling on the way.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  std::string bytes;
  if (!ec) {
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(in.gcount()));
  }
  // Anything beyond the size seen (a file still growing) is read on.
  char chunk[1 << 16];
  while (in) {
    in.read(chunk, sizeof chunk);
    if (in.bad()) return std::nullopt;
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  return bytes;
}

// A file's bytes: a large one read in parts on every core, straight into a
// buffer that is not cleared first, so that its pages are first touched by
// the threads that fill them.
struct Unmap {
  std::size_t bytes = 0;
  void operator()(char* at) const { ::munmap(at, bytes); }
};

class FileBytes {
 public:
  std::string_view View() const {
    return owned_ ? std::string_view(owned_.get(), size_) : std::string_view(whole_);
  }

  static std::optional<FileBytes> Read(const std::string& path, WorkerPool* pool) {
    FileBytes bytes;
    if (bytes.ReadInParts(path, pool)) return bytes;
    std::optional<std::string> whole = ReadBytes(path);
    if (!whole) return std::nullopt;
    bytes.whole_ = std::move(*whole);
    return bytes;
  }

 private:
  // Below this the file is read on the calling thread.
  static constexpr std::uint64_t kPartBytes = 1u << 20;

  // False, nothing kept, where the plain reading should do: a small file, one
  // that is not a regular file, one whose size changed while it was read, or
  // no memory to map.
  bool ReadInParts(const std::string& path, WorkerPool* pool) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool large = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                       static_cast<std::uint64_t>(st.st_size) >= 2 * kPartBytes;
    bool read = false;
    if (large) {
      size_ = static_cast<std::size_t>(st.st_size);
      // Memory of its own, in large pages where the system has them: far
      // fewer faults while it is filled and far less to undo when it is let go.
      void* at = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (at != MAP_FAILED) {
        ::madvise(at, size_, MADV_HUGEPAGE);
        owned_ = std::unique_ptr<char, Unmap>(static_cast<char*>(at), Unmap{size_});
        const std::size_t parts = (size_ + kPartBytes - 1) / kPartBytes;
        std::atomic<bool> whole{true};
        RunEach(pool, parts, WorkThreads(16), [&](std::size_t p) {
          const std::size_t begin = p * kPartBytes, end = std::min(size_, begin + kPartBytes);
          if (ReadUpToAt(fd, owned_.get() + begin, end - begin, begin).got != end - begin) {
            whole = false;
          }
        });
        char more = 0;
        read = whole && ReadUpToAt(fd, &more, 1, size_).got == 0;
      }
    }
    ::close(fd);
    if (!read) owned_.reset();
    return read;
  }

  std::unique_ptr<char, Unmap> owned_;
  std::size_t size_ = 0;
  std::string whole_;
};

// Below this a file of a line format is read whole.
constexpr std::uint64_t kPieceByPiece = 1u << 20;

std::optional<SpecimenPieces> ReadLineFile(const std::string& path, InputFormat format,
                                           const PieceUse& use, WorkerPool* pool) {
  struct Closed {
    int fd;
    ~Closed() {
      if (fd >= 0) ::close(fd);
    }
  } file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat st {};
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) < kPieceByPiece) {
    return std::nullopt;
  }
  const LineReading reading = format == InputFormat::Asc   ? AscReading(path)
                              : format == InputFormat::K15 ? K15Reading(path)
                                                           : SFileReading(path);
  return ReadFileInPieces(file.fd, static_cast<std::uint64_t>(st.st_size), reading, use, pool);
}

}  // namespace

SpecimenSet ReadSpecimenFile(const std::string& path, InputFormat format,
                             const std::string& samplesTable) {
  return JoinedSet(ReadSpecimenFilePieces(path, format, samplesTable));
}

SpecimenPieces ReadSpecimenFilePieces(const std::string& path, InputFormat format,
                                      const std::string& samplesTable, const PieceUse* use,
                                      WorkerPool* pool) {
  // A large file of a line format whose specimens are used as they are read
  // is read piece by piece, never held whole.
  if (use &&
      (format == InputFormat::Asc || format == InputFormat::K15 || format == InputFormat::S)) {
    std::optional<SpecimenPieces> read = ReadLineFile(path, format, *use, pool);
    if (read) return std::move(*read);
  }
  // So is a large MagIC table.
  std::optional<FileBytes> file;
  std::string_view bytes;
  struct Closed {
    int fd;
    ~Closed() {
      if (fd >= 0) ::close(fd);
    }
  } table{-1};
  std::uint64_t tableSize = 0;
  if (use && format == InputFormat::Magic) {
    table.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (table.fd >= 0 && ::fstat(table.fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) >= kPieceByPiece) {
      tableSize = static_cast<std::uint64_t>(st.st_size);
    } else if (table.fd >= 0) {
      ::close(table.fd);
      table.fd = -1;
    }
  }
  if (table.fd < 0) {
    file = FileBytes::Read(path, pool);
    if (!file) {
      SpecimenPieces set;
      set.head.refused = true;
      AddProblem(set.head, path, 0, "cannot be read");
      return set;
    }
    bytes = file->View();
    if (format == InputFormat::Unknown) format = DetectFormat(bytes);
    if (format != InputFormat::Magic)
      return ReadSpecimenPieces(bytes, path, format, nullptr, use, pool);
  }

  namespace fs = std::filesystem;
  std::vector<Problem> messages;
  std::string samplesPath = samplesTable;
  if (samplesPath.empty()) {
    const fs::path beside = fs::path(path).parent_path() / "samples.txt";
    std::error_code error;
    if (fs::is_regular_file(beside, error)) samplesPath = beside.string();
  }
  std::string samples, sites, sitesPath;
  if (!samplesPath.empty()) {
    const std::optional<std::string> read = ReadBytes(samplesPath);
    if (read) {
      samples = *read;
    } else {
      messages.push_back({samplesPath, 0, "the samples table cannot be read"});
    }
    sitesPath = (fs::path(samplesPath).parent_path() / "sites.txt").string();
    std::error_code error;
    if (fs::is_regular_file(sitesPath, error)) sites = ReadBytes(sitesPath).value_or("");
  }
  const MagicLinks links = ReadMagicLinks(samples, samplesPath, sites, sitesPath, messages);
  SpecimenPieces set = table.fd >= 0 ? ReadMagicFile(table.fd, tableSize, path, &links, use, pool)
                                     : ReadSpecimenPieces(bytes, path, format, &links, use, pool);
  set.head.warnings.insert(set.head.warnings.end(), messages.begin(), messages.end());
  return set;
}

}  // namespace tensavg
