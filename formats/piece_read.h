// Reading a file of one of the line formats (ASC, K15, s) in pieces, on
// every core. The bytes are cut only before a line that always begins a
// record (a block header, a specimen header, any line of an s file), so a
// piece read on its own gives exactly the specimens and messages the whole
// file gives for its lines; the pieces are then put back together in order:
// line numbers counted on from the pieces before, a warning the file gives
// once kept only where it first appears, specimens named by their line
// number named, and repeats numbered over the whole file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/neutral_form.h"

namespace tensavg {

// What a piece's reading gives, its line numbers counted from the piece's
// first line as line 1. A specimen the file names by its line number is left
// with an empty name, which is given once the number is known.
struct PieceRead {
  SpecimenSet set;
  int lines = 0;  // lines in the piece
  // Warnings the file gives only once: (index in set.warnings, kind).
  std::vector<std::pair<std::size_t, int>> once;
};

// Reads one piece. `first`: the piece starts the file (a byte order mark
// may lead it).
using PieceReader = std::function<void(std::string_view piece, bool first, PieceRead& out)>;
// True for a line that always begins a record, whatever came before it.
using RecordStart = std::function<bool(std::string_view line)>;

// How a line format is read in pieces.
struct LineReading {
  InputFormat format = InputFormat::Unknown;
  // The fewest lines a specimen takes, for the room the specimens of a piece
  // are given before it is read.
  int linesPerSpecimen = 1;
  RecordStart recordStart;
  PieceReader read;
};

// Bytes a piece is read into, not cleared when taken: each byte is written
// by the read before it is looked at.
class PieceBuffer {
 public:
  // Room for `size` bytes; what was there before is not kept.
  char* Room(std::size_t size);
  std::size_t Capacity() const { return capacity_; }
  char* Data() { return bytes_.get(); }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
};

// The buffers of the pieces in hand, kept once a piece is done for the next
// piece any thread reads: a thread reading piece after piece writes into
// memory the system has given already rather than into fresh pages.
class PieceBuffers {
 public:
  PieceBuffer Take();
  void Give(PieceBuffer buffer);

 private:
  std::mutex mutex_;
  std::vector<PieceBuffer> kept_;
};

// Pieces of the open regular file `fd` of `size` bytes from its byte
// `start` on (a line start): the bytes are cut before the first line at or
// after each multiple of the piece size past `start` for which recordStart
// holds. FilePiece reads piece p into `buffer` and returns its bytes (empty
// where two cuts meet).
std::size_t FilePieceCount(std::uint64_t size, std::uint64_t start);
std::string_view FilePiece(int fd, std::uint64_t size, std::uint64_t start, std::size_t p,
                           const RecordStart& recordStart, PieceBuffer& buffer);

// `use`, when given, takes each piece's specimens as soon as it is read (see
// PieceUse).
SpecimenPieces ReadInPieces(std::string_view bytes, const LineReading& reading,
                            const PieceUse* use);

// The same from the open regular file `fd` of `size` bytes, each piece read
// from the file on the thread that reads it, so that the file is never held
// whole: the cuts are those PieceCuts finds.
SpecimenPieces ReadFileInPieces(int fd, std::uint64_t size, const LineReading& reading,
                                const PieceUse& use, WorkerPool* pool = nullptr);

// The lines of `piece` as LineCursor counts them (`first`: the file's start).
int CountLines(std::string_view piece, bool first);

// The bounds of the pieces `bytes` is read in, from 0 to bytes.size(), and
// in `threads` the threads to read them on: one piece on one thread for a
// small file.
std::vector<std::size_t> PieceBounds(std::string_view bytes, const RecordStart& recordStart,
                                     unsigned& threads);

// The places where `bytes` may be cut into pieces of about `pieceBytes`:
// offsets of lines for which recordStart holds, increasing, after 0.
std::vector<std::size_t> PieceCuts(std::string_view bytes, std::size_t pieceBytes,
                                   const RecordStart& recordStart);

}  // namespace tensavg
