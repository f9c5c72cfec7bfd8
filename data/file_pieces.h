// The cutting of the data file into pieces that are read at once on several
// threads, and how a piece read on its own fits the pieces before it. Both
// the first pass and the report's one pass read the file this way.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "data/field_reader.h"
#include "data/opened_file.h"

namespace tensavg {

inline constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

// Where a piece of the file is read from. The pieces cut the file at every
// `pieceBytes` bytes; the records of a piece are those that begin in it.
struct Piece {
  std::int64_t begin = 0;  // the piece's first byte
  std::int64_t end = 0;    // the byte after its last
  // The exact position and line of the piece's first record, when known
  // (always for the first piece). Otherwise the piece is read from the first
  // line that begins in it, as if a record began there, and its lines are
  // counted from that line as line 2.
  std::optional<std::int64_t> exactStart;
  std::int64_t exactLine = 1;
};

// A reader standing at the piece's first record (see Piece); none when no line
// begins in the piece (it lies inside one long line), which then has no
// records of its own unless one begins within that line.
std::optional<FieldReader> OpenPiece(const std::shared_ptr<const OpenedFile>& file,
                                     const Piece& piece);

// The pieces of a file of `size` bytes.
std::vector<Piece> CutIntoPieces(std::int64_t size, std::int64_t pieceBytes);

// How a piece read on its own (from OpenPiece) fits the pieces before it,
// whose records ended at `exit`. `start` is where the piece's first record
// began; `lineless`, that no line begins in it.
enum class PieceFit {
  Fits,       // its first record is the one that follows: its reading holds
  Empty,      // no line of its own, and the records before it run past it
  ReadAgain,  // read it again from `exit` (AgainFrom)
};
PieceFit FitPiece(const Piece& piece, bool lineless, std::int64_t start, std::int64_t exit);
// The piece to read again, from `exit` on line `line`.
Piece AgainFrom(const Piece& piece, std::int64_t exit, std::int64_t line);

}  // namespace tensavg
