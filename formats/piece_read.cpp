#include "formats/piece_read.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "formats/reader_support.h"
#include "formats/text_scan.h"
#include "platform/fd_read.h"
#include "platform/ordered_work.h"

namespace tensavg {

namespace {

// Below this a file is read on the calling thread, in one piece.
constexpr std::size_t kSmallestPiece = 64 * 1024;

// The start of the line after the one `at` is in (or at its start already);
// bytes.size() if none. A CR LF pair is never split.
std::size_t NextLineStart(std::string_view bytes, std::size_t at) {
  if (at == 0) return 0;
  for (std::size_t i = at - 1; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') return i + 1;
    if (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')) return i + 1;
  }
  return bytes.size();
}

std::string_view LineAt(std::string_view bytes, std::size_t start) {
  const std::size_t end = bytes.find_first_of("\r\n", start);
  return bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace

std::vector<std::size_t> PieceCuts(std::string_view bytes, std::size_t pieceBytes,
                                   const RecordStart& recordStart) {
  std::vector<std::size_t> cuts;
  pieceBytes = std::max<std::size_t>(pieceBytes, 1);
  for (std::size_t target = pieceBytes; target < bytes.size(); target += pieceBytes) {
    std::size_t at = NextLineStart(bytes, std::max(target, cuts.empty() ? 1 : cuts.back() + 1));
    while (at < bytes.size() && !recordStart(LineAt(bytes, at))) {
      at = NextLineStart(bytes, at + 1);
    }
    if (at >= bytes.size()) break;
    cuts.push_back(at);
    while (target + pieceBytes <= at) target += pieceBytes;
  }
  return cuts;
}

std::vector<std::size_t> PieceBounds(std::string_view bytes, const RecordStart& recordStart,
                                     unsigned& threads) {
  threads = bytes.size() < 2 * kSmallestPiece ? 1 : WorkThreads(16);
  std::vector<std::size_t> bounds = {0};
  if (threads > 1) {
    // Small pieces: each thread's memory for a piece's specimens is let go
    // and taken again for its next piece, rather than grown for large ones.
    const std::size_t pieceBytes = kSmallestPiece;
    const std::vector<std::size_t> cuts = PieceCuts(bytes, pieceBytes, recordStart);
    bounds.insert(bounds.end(), cuts.begin(), cuts.end());
  }
  bounds.push_back(bytes.size());
  return bounds;
}

int CountLines(std::string_view piece, bool first) {
  if (first && piece.starts_with("\xEF\xBB\xBF")) piece.remove_prefix(3);
  if (piece.empty()) return 0;
  if (piece.find('\r') != std::string_view::npos) {
    LineCursor lines(piece, false);
    std::string_view line;
    while (lines.Next(line)) {
    }
    return lines.LineNumber();
  }
  return static_cast<int>(std::count(piece.begin(), piece.end(), '\n')) +
         (piece.back() != '\n' ? 1 : 0);
}

char* PieceBuffer::Room(std::size_t size) {
  if (size > capacity_) {
    bytes_.reset(new char[size]);
    capacity_ = size;
  }
  return bytes_.get();
}

PieceBuffer PieceBuffers::Take() {
  std::lock_guard lock(mutex_);
  if (kept_.empty()) return {};
  PieceBuffer buffer = std::move(kept_.back());
  kept_.pop_back();
  return buffer;
}

void PieceBuffers::Give(PieceBuffer buffer) {
  std::lock_guard lock(mutex_);
  kept_.push_back(std::move(buffer));
}

namespace {

// Bytes read past a piece's end at once for the line its next cut is found
// on: a few records of any of the formats.
constexpr std::size_t kCutLookAhead = 8 * 1024;

// Bytes of the file `fd` of `size` bytes from `base` on, read into `buffer`
// at first as far as asked and then a few KB at a time as far as they are
// looked at.
class FileScan {
 public:
  FileScan(int fd, std::uint64_t size, std::uint64_t base, std::uint64_t first, PieceBuffer& buffer)
      : fd_(fd), size_(size), base_(base), buffer_(buffer) {
    ReadTo(std::min(first, size_));
  }

  // The byte at `at` (>= base), or -1 past the end.
  int At(std::uint64_t at) {
    while (at >= base_ + held_) {
      if (!ReadTo(std::min(size_, base_ + held_ + 16 * 1024))) return -1;
    }
    return static_cast<unsigned char>(buffer_.Data()[at - base_]);
  }
  // Bytes from `begin` to `end`, read as far as `end` (within the file).
  std::string_view Between(std::uint64_t begin, std::uint64_t end) {
    if (end > base_ + held_) ReadTo(end);
    end = std::min<std::uint64_t>(end, base_ + held_);
    if (begin >= end) return {};
    return {buffer_.Data() + (begin - base_), static_cast<std::size_t>(end - begin)};
  }

 private:
  // Reads on to the file's byte `end`; false if nothing more came.
  bool ReadTo(std::uint64_t end) {
    if (end <= base_ + held_) return false;
    const auto wanted = static_cast<std::size_t>(end - base_);
    if (wanted > buffer_.Capacity()) {
      // Grown by half again at least, what was read kept.
      PieceBuffer larger;
      larger.Room(std::max(wanted, buffer_.Capacity() + buffer_.Capacity() / 2));
      if (held_ > 0) std::memcpy(larger.Data(), buffer_.Data(), held_);
      buffer_ = std::move(larger);
    }
    const std::size_t got =
        ReadUpToAt(fd_, buffer_.Data() + held_, wanted - held_, base_ + held_).got;
    held_ += got;
    return got > 0;
  }

  int fd_;
  std::uint64_t size_, base_;
  PieceBuffer& buffer_;
  std::size_t held_ = 0;
};

// The start of the first line at or after `at` (at > base of the scan, so
// that the byte before it is there) for which recordStart holds; the file's
// size if there is none.
std::uint64_t FileCut(FileScan& scan, std::uint64_t size, std::uint64_t at,
                      const RecordStart& recordStart) {
  // The line start at or after `at`, a CR LF pair never split.
  std::uint64_t start = size;
  for (std::uint64_t i = at - 1;; ++i) {
    const int c = scan.At(i);
    if (c < 0) return size;
    if (c == '\n' || (c == '\r' && scan.At(i + 1) != '\n')) {
      start = i + 1;
      break;
    }
  }
  for (;;) {
    if (start >= size) return size;
    std::uint64_t end = start;
    int c = 0;
    while ((c = scan.At(end)) >= 0 && c != '\n' && c != '\r') ++end;
    if (recordStart(scan.Between(start, end))) return start;
    if (c < 0) return size;
    start = c == '\r' && scan.At(end + 1) == '\n' ? end + 2 : end + 1;
  }
}

}  // namespace

std::size_t FilePieceCount(std::uint64_t size, std::uint64_t start) {
  return size > start
             ? static_cast<std::size_t>((size - start + kSmallestPiece - 1) / kSmallestPiece)
             : 0;
}

std::string_view FilePiece(int fd, std::uint64_t size, std::uint64_t start, std::size_t p,
                           const RecordStart& recordStart, PieceBuffer& buffer) {
  // Piece p runs from the first record start at or after start + p x
  // kSmallestPiece to the first at or after the next multiple, both found in
  // one read of its bytes and a little more.
  const std::uint64_t from = start + std::uint64_t{p} * kSmallestPiece;
  const std::uint64_t to = from + kSmallestPiece;
  const std::uint64_t base = p == 0 ? from : from - 1;
  FileScan scan(fd, size, base, to + kCutLookAhead, buffer);
  const std::uint64_t begin = p == 0 ? from : FileCut(scan, size, from, recordStart);
  if (begin >= size) return {};
  const std::uint64_t end = to >= size ? size : FileCut(scan, size, to, recordStart);
  return scan.Between(begin, end);
}

namespace {

// A piece's bytes: a view into the bytes in memory, or read into `buffer`.
using PieceBytes = std::function<std::string_view(std::size_t p, PieceBuffer& buffer)>;

SpecimenPieces ReadPieces(std::size_t count, unsigned threads, const PieceBytes& pieceAt,
                          const LineReading& reading, const PieceUse* use, WorkerPool* pool) {
  const InputFormat format = reading.format;
  const PieceReader& read = reading.read;
  const int linesPerSpecimen = reading.linesPerSpecimen;
  // The lines of every piece are counted first for specimens kept in their
  // pieces. Otherwise the use is given lines counted in the piece, and the
  // pieces' first lines afterwards; a piece with a specimen named by its
  // line counts the lines before it then, each piece's lines counted once
  // where the threads do not ask for the same at the same time.
  const bool linesFirst = !use;
  std::vector<std::atomic<int>> lineCounts(count);
  for (std::atomic<int>& n : lineCounts) n = -1;
  PieceBuffers buffers;
  const auto linesBefore = [&](std::size_t p) {
    int sum = 0;
    PieceBuffer buffer;
    for (std::size_t q = 0; q < p; ++q) {
      int n = lineCounts[q].load();
      if (n < 0) {
        n = CountLines(pieceAt(q, buffer), q == 0);
        lineCounts[q] = n;
      }
      sum += n;
    }
    return sum;
  };
  std::vector<int> offsets(count + 1);
  if (linesFirst) {
    RunEach(pool, count, threads, [&](std::size_t p) {
      PieceBuffer buffer;
      offsets[p + 1] = CountLines(pieceAt(p, buffer), p == 0);
    });
    for (std::size_t p = 0; p < count; ++p) offsets[p + 1] += offsets[p];
  }

  std::vector<PieceRead> pieces(count);
  std::vector<std::vector<std::string>> names(count);
  std::vector<std::vector<std::size_t>> hashes(count);
  SpecimenPieces out;
  if (!use) out.pieces.resize(count);
  RunEach(pool, count, threads, [&](std::size_t p) {
    PieceBuffer buffer = buffers.Take();
    const std::string_view piece = pieceAt(p, buffer);
    // Room for every specimen the piece can hold, so that its list is never
    // moved while it grows.
    std::vector<Specimen>& specimens = pieces[p].set.specimens;
    if (linesFirst) {
      const auto lines = static_cast<std::size_t>(offsets[p + 1] - offsets[p]);
      specimens.reserve(lines / static_cast<std::size_t>(linesPerSpecimen) + 1);
    }
    read(piece, p == 0, pieces[p]);
    buffers.Give(std::move(buffer));
    lineCounts[p] = pieces[p].lines;
    int nameOffset = 0;  // from the specimens' lines to the file's
    if (!linesFirst && std::any_of(specimens.begin(), specimens.end(),
                                   [](const Specimen& s) { return s.name.empty(); })) {
      nameOffset = linesBefore(p);
    }
    names[p].reserve(specimens.size());
    hashes[p].reserve(specimens.size());
    for (Specimen& specimen : specimens) {
      specimen.line += offsets[p];
      if (specimen.name.empty()) specimen.name = std::to_string(specimen.line + nameOffset);
      hashes[p].push_back(std::hash<std::string_view>{}(specimen.name));
      names[p].push_back(specimen.name);
    }
    if (use) {
      (*use)(p, specimens);
      specimens = std::vector<Specimen>();  // its memory let go on this thread
    } else {
      out.pieces[p] = std::move(specimens);
    }
  });

  if (!linesFirst) {
    for (std::size_t p = 0; p < count; ++p) offsets[p + 1] = offsets[p] + pieces[p].lines;
    out.lineOffsets.assign(offsets.begin(), offsets.end() - 1);
  }

  // The messages, few, in order on this thread.
  out.head.format = format;
  std::unordered_set<int> warned;
  for (std::size_t p = 0; p < count; ++p) {
    PieceRead& piece = pieces[p];
    const int offset = offsets[p];
    for (Problem& problem : piece.set.problems) {
      if (problem.line > 0) problem.line += offset;
      out.head.problems.push_back(std::move(problem));
    }
    std::size_t nextOnce = 0;
    for (std::size_t w = 0; w < piece.set.warnings.size(); ++w) {
      Problem& warning = piece.set.warnings[w];
      if (nextOnce < piece.once.size() && piece.once[nextOnce].first == w) {
        const bool fresh = warned.insert(piece.once[nextOnce++].second).second;
        if (!fresh) continue;
      }
      if (warning.line > 0) warning.line += offset;
      out.head.warnings.push_back(std::move(warning));
    }
  }
  pieces = std::vector<PieceRead>();

  std::vector<LateRepeat> repeats = NumberRepeats(names, hashes, pool);
  // Each piece's names let go on a thread of its own, not all on this one.
  RunEach(pool, count, threads, [&](std::size_t p) {
    names[p] = std::vector<std::string>();
    hashes[p] = std::vector<std::size_t>();
  });
  if (use) {
    out.repeats = std::move(repeats);
  } else {
    for (const LateRepeat& r : repeats) out.pieces[r.piece][r.index].repeat = r.repeat;
  }
  return out;
}

}  // namespace

SpecimenPieces ReadInPieces(std::string_view bytes, const LineReading& reading,
                            const PieceUse* use) {
  unsigned threads = 1;
  const std::vector<std::size_t> bounds = PieceBounds(bytes, reading.recordStart, threads);
  return ReadPieces(
      bounds.size() - 1, threads,
      [&](std::size_t p, PieceBuffer&) {
        return bytes.substr(bounds[p], bounds[p + 1] - bounds[p]);
      },
      reading, use, nullptr);
}

SpecimenPieces ReadFileInPieces(int fd, std::uint64_t size, const LineReading& reading,
                                const PieceUse& use, WorkerPool* pool) {
  const unsigned threads = size < 2 * kSmallestPiece ? 1 : WorkThreads(16);
  return ReadPieces(
      FilePieceCount(size, 0), threads,
      [&](std::size_t p, PieceBuffer& buffer) {
        return FilePiece(fd, size, 0, p, reading.recordStart, buffer);
      },
      reading, &use, pool);
}

}  // namespace tensavg
