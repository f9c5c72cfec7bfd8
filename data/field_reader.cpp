#include "data/field_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "data/data_file.h"
#include "data/file_error.h"

namespace tensavg {

namespace {

constexpr std::size_t kChunkSize = 64 * 1024;

bool IsLineEnd(int c) {
  return c == '\r' || c == '\n';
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

FieldReader::FieldReader(const std::string& fileName, std::int64_t offset, std::int64_t line)
    : fileName_(fileName), buffer_(kChunkSize), line_(line), fieldLine_(line) {
  // Opened without waiting so that a FIFO given as the data file cannot block
  // the program before the check below refuses it.
  fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) throw FileError(FailureText(errno, fileName));
  struct stat status {};
  if (::fstat(fd_, &status) != 0) {
    const int error = errno;
    ::close(fd_);
    throw FileError(FailureText(error, fileName));
  }
  if (S_ISDIR(status.st_mode)) {
    ::close(fd_);
    throw FileError(FailureText(EISDIR, fileName));
  }
  if (!S_ISREG(status.st_mode)) {
    // The file is read several times from its start (once per site loading),
    // which a pipe or a device cannot offer.
    ::close(fd_);
    throw FileError("Not a regular file: " + fileName);
  }
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  if (offset > 0) {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
      ::close(fd_);
      throw FileError("Read error: " + fileName);
    }
    bufferOffset_ = offset;
    lineStart_ = offset;
  }
}

FieldReader::~FieldReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool FieldReader::Refill() {
  if (atEnd_) return false;
  bufferOffset_ += static_cast<std::int64_t>(size_);
  pos_ = 0;
  size_ = 0;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n > 0) {
      size_ = static_cast<std::size_t>(n);
      return true;
    }
    if (n == 0) {
      atEnd_ = true;
      return false;
    }
    if (errno == EINTR) continue;
    if (errno == EISDIR) throw FileError(FailureText(EISDIR, fileName_));
    throw FileError("Read error: " + fileName_);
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
    const char* begin = buffer_.data() + pos_;
    const char* end = buffer_.data() + size_;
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
      const char* begin = buffer_.data() + pos_;
      const char* end = buffer_.data() + size_;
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
    const char* begin = buffer_.data() + pos_;
    const char* end = buffer_.data() + size_;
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
    const char* begin = buffer_.data() + pos_;
    const std::size_t length = size_ - pos_;
    // Line feeds are the common end; a carriage return can only come first
    // within the stretch before the first line feed.
    const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', length));
    const std::size_t before = lf ? static_cast<std::size_t>(lf - begin) : length;
    const auto* cr = static_cast<const char*>(std::memchr(begin, '\r', before));
    const char* found = cr ? cr : lf;
    if (found) {
      pos_ += static_cast<std::size_t>(found - begin);
      return static_cast<unsigned char>(*found);
    }
    pos_ = size_;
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

bool FieldReader::AtEndOfFile() {
  return Peek() == kEnd;
}

void FieldReader::NoteStartOfLine(std::int64_t line) {
  notedLine_ = line;
  notedOffset_ = line == line_ ? lineStart_ : -1;
}

}  // namespace tensavg
