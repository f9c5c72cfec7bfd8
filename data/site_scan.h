// The first pass over the data file, which builds the site index: record by
// record, and the same pass cut into pieces that are read at once on several
// threads.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/field_reader.h"
#include "data/site_index.h"

namespace tensavg {

// Every SIT record is kept, however many. Throws FileError when the file
// cannot be opened or read.
SiteIndex BuildSiteIndex(const std::string& fileName);

inline constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

// Reads the records of the first pass: a COL record gives the collection's
// name, a SIT record a site entry, and every other record is passed over.
class SiteScanner {
 public:
  explicit SiteScanner(FieldReader& reader) : reader_(reader) {}

  enum class Stop {
    Site,   // a SIT record was read; Entry() is its entry
    Limit,  // the next record begins at or after the limit; none of it is read
    End,    // the end of the file
  };
  Stop Next(std::int64_t limit = kNoLimit);

  const SiteEntry& Entry() const { return entry_; }
  // The name of the last COL record read, if there was one.
  const std::optional<std::string>& CollectionName() const { return collection_; }

 private:
  FieldReader& reader_;
  SiteEntry entry_;
  std::optional<std::string> collection_;
};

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

// The first pass read in pieces of `pieceBytes` on up to `threads` threads,
// all from one opening of the file. Each piece is checked to begin where the
// one before it ended; one that does not (its first line lies inside a record
// that began earlier) is read again from there. The result is what reading
// the whole file in order gives.
SiteIndex BuildSiteIndexInPieces(const std::string& fileName, std::int64_t pieceBytes,
                                 unsigned threads);

}  // namespace tensavg
