#include "data/field_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "data/data_file.h"
#include "data/file_error.h"

namespace tensavg {

namespace {

constexpr std::size_t kChunkSize = 16 * 1024;
constexpr std::size_t kKeptRoom = 4 * kChunkSize;

bool IsLineEnd(int c) {
  return c == '\r' || c == '\n';
}

// a == b for the few characters of a type, without a call to memcmp.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The first CR or LF in [p, end), or end. Lines are short, so both are looked
// for in one sweep, sixteen bytes at a time where the processor allows.
const char* FindLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
    if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
  }
#endif
  while (p != end && *p != '\r' && *p != '\n') ++p;
  return p;
}

// One line naming the failure and the file, such as "File not found: a.dat".
std::string FailureText(int error, const std::string& fileName) {
  switch (error) {
    case ENOENT:
      return "File not found: " + fileName;
    case EACCES:
    case EPERM:
      return "Permission denied: " + fileName;
    case EISDIR:
      return "Is a directory: " + fileName;
    default:
      return std::string(std::strerror(error)) + ": " + fileName;
  }
}

}  // namespace

OpenedFile::OpenedFile(const std::string& fileName) : name_(fileName) {
  // Opened without waiting so that a FIFO given as the data file cannot block
  // the program before the check below refuses it.
  fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) throw FileError(FailureText(errno, fileName));
  struct stat status {};
  std::string failure;
  if (::fstat(fd_, &status) != 0) {
    failure = FailureText(errno, fileName);
  } else if (S_ISDIR(status.st_mode)) {
    failure = FailureText(EISDIR, fileName);
  } else if (!S_ISREG(status.st_mode)) {
    failure = "Not a regular file: " + fileName;
  }
  if (!failure.empty()) {
    ::close(fd_);
    throw FileError(failure);
  }
  size_ = static_cast<std::int64_t>(status.st_size);
}

OpenedFile::~OpenedFile() {
  ::close(fd_);
}

std::size_t OpenedFile::ReadAt(std::int64_t offset, char* into, std::size_t size) const {
  for (;;) {
    const ssize_t n = ::pread(fd_, into, size, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EISDIR) throw FileError(FailureText(EISDIR, name_));
    throw FileError("Read error: " + name_);
  }
}

FieldReader::FieldReader(const std::string& fileName, std::int64_t offset, std::int64_t line)
    : FieldReader(std::make_shared<const OpenedFile>(fileName), offset, line) {}

FieldReader::FieldReader(std::shared_ptr<const OpenedFile> file, std::int64_t offset,
                         std::int64_t line)
    : fileName_(file->Name()),
      file_(std::move(file)),
      bufferOffset_(offset),
      line_(line),
      fieldLine_(line),
      lineStart_(offset) {}

FieldReader::FieldReader(std::string_view bytes, std::int64_t offset, std::int64_t line,
                         std::shared_ptr<const OpenedFile> more)
    : fileName_(more ? more->Name() : std::string()),
      file_(std::move(more)),
      data_(bytes.data()),
      size_(bytes.size()),
      bufferOffset_(offset),
      line_(line),
      fieldLine_(line),
      lineStart_(offset) {}

FieldReader::FieldReader(FieldReader&& other) noexcept
    : fileName_(std::move(other.fileName_)),
      file_(std::move(other.file_)),
      buffer_(std::move(other.buffer_)),  // its bytes stay where data_ points
      data_(std::exchange(other.data_, nullptr)),
      pos_(std::exchange(other.pos_, 0)),
      size_(std::exchange(other.size_, 0)),
      bufferOffset_(other.bufferOffset_),
      atEnd_(other.atEnd_),
      line_(other.line_),
      fieldLine_(other.fieldLine_),
      endedLine_(other.endedLine_),
      lineStart_(other.lineStart_),
      notedLine_(other.notedLine_),
      notedOffset_(other.notedOffset_),
      keepFrom_(other.keepFrom_) {}

FieldReader::~FieldReader() = default;

bool FieldReader::Refill() {
  if (atEnd_) return false;
  // What is kept moves to the front of the buffer; the new bytes follow it.
  std::size_t kept = 0;
  if (keepFrom_ >= 0 && data_ == buffer_.data()) {
    // Bytes before the buffer are gone already.
    const auto from = static_cast<std::size_t>(
        std::clamp<std::int64_t>(keepFrom_ - bufferOffset_, 0, static_cast<std::int64_t>(size_)));
    kept = size_ - from;
    std::memmove(buffer_.data(), buffer_.data() + from, kept);
    bufferOffset_ = keepFrom_;
  } else {
    bufferOffset_ += static_cast<std::int64_t>(size_);
  }
  pos_ = kept;
  size_ = kept;
  if (!file_) {
    atEnd_ = true;
    return false;
  }
  if (buffer_.size() < kept + kChunkSize) buffer_.resize(kept + kChunkSize);
  data_ = buffer_.data();  // after the caller's bytes, if there were any
  const std::size_t n = file_->ReadAt(bufferOffset_ + static_cast<std::int64_t>(kept),
                                      buffer_.data() + kept, kChunkSize);
  size_ = kept + n;
  if (n == 0) {
    atEnd_ = true;
    return false;
  }
  return true;
}

void FieldReader::KeepFrom(std::int64_t offset) {
  assert(offset < 0 || (offset >= bufferOffset_ && offset <= Offset()));
  keepFrom_ = offset;
  // Room for a site of a few hundred samples besides the chunk being read,
  // so the buffer seldom has to move.
  if (buffer_.capacity() < kKeptRoom) {
    const bool inBuffer = data_ == buffer_.data();
    buffer_.reserve(kKeptRoom);
    if (inBuffer) data_ = buffer_.data();
  }
}

void FieldReader::SkipBlanks() {
  while (Peek() == ' ') Advance();
}

void FieldReader::ConsumeLineEnd(std::string* into) {
  const int c = Peek();
  if (!IsLineEnd(c)) return;
  if (into) into->push_back(static_cast<char>(c));
  Advance();
  // A line feed right after a carriage return belongs to the same line end.
  if (c == '\r' && Peek() == '\n') {
    if (into) into->push_back('\n');
    Advance();
  }
  ++line_;
  lineStart_ = Offset();
  if (line_ == notedLine_) notedOffset_ = lineStart_;
}

int FieldReader::ScanToDelimiter(std::string* into, bool blankEnds) {
  for (;;) {
    if (Peek() == kEnd) return kEnd;
    const char* begin = data_ + pos_;
    const char* end = data_ + size_;
    const char* p = begin;
    while (p != end && *p != ',' && *p != '\r' && *p != '\n' && !(blankEnds && *p == ' ')) ++p;
    if (into) into->append(begin, p);
    pos_ += static_cast<std::size_t>(p - begin);
    if (p != end) return static_cast<unsigned char>(*p);
  }
}

std::string FieldReader::ReadTextField() {
  SkipBlanks();
  fieldLine_ = line_;
  endedLine_ = false;
  std::string value;
  if (Peek() == '"') {
    Advance();
    for (;;) {
      const int c = Peek();
      if (c == kEnd) return value;  // never closed: the value runs to the end
      if (c == '"') {
        Advance();
        break;
      }
      if (IsLineEnd(c)) {
        ConsumeLineEnd(&value);
        continue;
      }
      // Take the run of ordinary characters in one go.
      const char* begin = data_ + pos_;
      const char* end = data_ + size_;
      const char* p = begin;
      while (p != end && *p != '"' && *p != '\r' && *p != '\n') ++p;
      value.append(begin, p);
      pos_ += static_cast<std::size_t>(p - begin);
    }
    SkipBlanks();
    ConsumeFieldEnd(Peek());
    return value;
  }
  ConsumeFieldEnd(ScanToDelimiter(&value, false));
  std::size_t first = 0;
  while (first < value.size() && value[first] == '\t') ++first;
  std::size_t last = value.size();
  while (last > first && value[last - 1] == ' ') --last;
  return value.substr(first, last - first);
}

FieldHead FieldReader::ReadFieldHeadSlowly() {
  const std::string text = ReadTextField();
  FieldHead head;
  head.size = text.size();
  text.copy(head.text, sizeof head.text);
  return head;
}

float FieldReader::ReadNumberField() {
  SkipBlanks();
  fieldLine_ = line_;
  endedLine_ = false;
  // A field that lies whole in the buffer is converted where it stands; one
  // that runs past it is gathered into a string.
  std::string gathered;
  std::string_view text;
  int delimiter = kEnd;
  if (Peek() != kEnd) {
    const char* begin = data_ + pos_;
    const char* end = data_ + size_;
    const char* p = begin;
    while (p != end && *p != ',' && *p != '\r' && *p != '\n' && *p != ' ') ++p;
    pos_ += static_cast<std::size_t>(p - begin);
    if (p != end) {
      text = std::string_view(begin, static_cast<std::size_t>(p - begin));
      delimiter = static_cast<unsigned char>(*p);
    } else {
      gathered.assign(begin, p);
      delimiter = ScanToDelimiter(&gathered, true);
      text = gathered;
    }
  }
  // Converted before the reader moves on: a refill would overwrite the text.
  const float value = ParseNumber(text);
  if (delimiter == ' ') {
    SkipBlanks();
    delimiter = Peek();
  }
  ConsumeFieldEnd(delimiter);
  return value;
}

void FieldReader::ConsumeFieldEnd(int c) {
  if (c == ',') {
    Advance();
  } else if (IsLineEnd(c)) {
    ConsumeLineEnd(nullptr);
    endedLine_ = true;
  }
}

int FieldReader::ScanToLineEnd() {
  for (;;) {
    if (Peek() == kEnd) return kEnd;
    const char* begin = data_ + pos_;
    const char* found = FindLineEnd(begin, data_ + size_);
    pos_ += static_cast<std::size_t>(found - begin);
    if (pos_ != size_) return static_cast<unsigned char>(*found);
  }
}

void FieldReader::SkipOtherRecords(std::string_view a, std::string_view b, std::int64_t limit) {
  const char* const end = data_ + size_;
  // Records are skipped only where they begin before `last`.
  const std::int64_t room = limit - bufferOffset_;
  const char* const last = room <= 0                                 ? data_
                           : room < static_cast<std::int64_t>(size_) ? data_ + room
                                                                     : end;
  for (;;) {
    const char* const type = data_ + pos_;
    if (type >= last) return;
    const char c = *type;
    if (c == ' ' || c == '\t' || c == '"' || c == ',' || IsLineEnd(c)) return;
    const char* typeEnd = type + 1;
    while (typeEnd != end && *typeEnd != ',' && !IsLineEnd(*typeEnd)) ++typeEnd;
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
    pos_ = static_cast<std::size_t>(next - data_);
    fieldLine_ = line_;
    ++line_;
    lineStart_ = Offset();
    if (line_ == notedLine_) notedOffset_ = lineStart_;
    endedLine_ = true;
  }
}

void FieldReader::SkipRestOfLine() {
  if (endedLine_) return;
  if (ScanToLineEnd() == kEnd) return;
  ConsumeLineEnd(nullptr);
  // Now at the start of a line: a second call must not skip that line too.
  endedLine_ = true;
}

void FieldReader::SkipToLine(std::int64_t line) {
  while (line_ < line) {
    if (ScanToLineEnd() == kEnd) return;
    ConsumeLineEnd(nullptr);
  }
}

bool FieldReader::SkipLineEndBefore(std::int64_t limit) {
  for (;;) {
    const std::int64_t room = limit - Offset();
    if (room <= 0 || Peek() == kEnd) return false;
    const char* begin = data_ + pos_;
    const char* end = begin + std::min<std::int64_t>(room, static_cast<std::int64_t>(size_ - pos_));
    const char* found = FindLineEnd(begin, end);
    pos_ += static_cast<std::size_t>(found - begin);
    if (found != end) {
      ConsumeLineEnd(nullptr);
      return true;
    }
  }
}

bool FieldReader::AtEndOfFile() {
  return Peek() == kEnd;
}

void FieldReader::NoteStartOfLine(std::int64_t line) {
  notedLine_ = line;
  notedOffset_ = line == line_ ? lineStart_ : -1;
}

}  // namespace tensavg
