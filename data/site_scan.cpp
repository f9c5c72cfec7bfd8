#include "data/site_scan.h"

#include <algorithm>
#include <utility>

#include "data/record_skipper.h"
#include "platform/ordered_work.h"

namespace tensavg {

namespace {

// Files below this size are read in one piece, on the calling thread.
constexpr std::int64_t kIndexPieceBytes = 1 << 20;
constexpr unsigned kMaxIndexThreads = 16;

// What a piece's records give: the entries with their lines counted as the
// piece counts them, and where the reading stopped.
struct PieceIndex {
  bool lineless = false;       // no line begins in the piece; nothing below is set
  std::int64_t start = 0;      // offset of the first record
  std::int64_t startLine = 1;  // its line, as counted in the piece
  std::int64_t exit = 0;       // offset at which the next piece's records begin
  std::int64_t exitLine = 1;
  std::vector<SiteEntry> entries;
  std::optional<std::string> collection;
};

PieceIndex IndexPiece(const std::shared_ptr<const OpenedFile>& file, const Piece& piece) {
  std::optional<FieldReader> opened = OpenPiece(file, piece);
  PieceIndex result;
  if (!opened) {
    result.lineless = true;
    return result;
  }
  FieldReader& reader = *opened;
  result.start = reader.Offset();
  result.startLine = reader.Line();
  SiteScanner scanner(reader);
  while (scanner.Next(piece.end) == SiteScanner::Stop::Site) {
    result.entries.push_back(scanner.Entry());
  }
  result.exit = reader.Offset();
  result.exitLine = reader.Line();
  result.collection = scanner.CollectionName();
  return result;
}

}  // namespace

SiteScanner::Stop SiteScanner::Next(std::int64_t limit) {
  for (;;) {
    // Most records are samples, which the first pass passes over.
    SkipOtherRecords(reader_, "COL", "SIT", limit);
    if (reader_.Offset() >= limit) return Stop::Limit;
    if (reader_.AtEndOfFile()) return Stop::End;
    const FieldHead type = reader_.ReadFieldHead();
    if (type.Is("COL")) {
      collection_ = reader_.ReadTextField();  // a later COL replaces it
      reader_.SkipRestOfLine();
    } else if (type.Is("SIT")) {
      entry_ = SiteEntry{};
      entry_.SiteLine = reader_.FieldLine();
      // The site's samples begin at the start of the next line, which the
      // reader has normally reached once the record is read; a record whose
      // fields run over more lines passes it, hence the note.
      reader_.NoteStartOfLine(entry_.SiteLine + 1);
      entry_.SiteNumber = reader_.ReadNumberField();
      reader_.SkipRestOfLine();
      entry_.BodyOffset = reader_.StartOfNotedLine();
      // A SIT record on the last line, without a line end: nothing follows.
      if (entry_.BodyOffset < 0) entry_.BodyOffset = reader_.Offset();
      return Stop::Site;
    } else if (!type.Empty()) {
      reader_.SkipRestOfLine();
    }
  }
}

std::optional<FieldReader> OpenPiece(const std::shared_ptr<const OpenedFile>& file,
                                     const Piece& piece) {
  if (piece.exactStart) return FieldReader(file, *piece.exactStart, piece.exactLine);
  // From the byte before the piece to the end of its line, which is the start
  // of the piece itself when that byte ends a line. The search stops at the
  // piece's end, so that the pieces of one long line do not each read the
  // rest of it.
  FieldReader reader(file, piece.begin - 1, 1);
  if (!reader.SkipLineEndBefore(piece.end)) return std::nullopt;
  return reader;
}

std::vector<Piece> CutIntoPieces(std::int64_t size, std::int64_t pieceBytes) {
  pieceBytes = std::max<std::int64_t>(pieceBytes, 1);
  std::vector<Piece> pieces;
  for (std::int64_t begin = 0; begin == 0 || begin < size; begin += pieceBytes) {
    Piece piece;
    piece.begin = begin;
    piece.end = std::min(size, begin + pieceBytes);
    if (begin == 0) piece.exactStart = 0;
    pieces.push_back(piece);
  }
  // The last piece takes every record from its start on, however the file
  // has grown since its size was taken.
  pieces.back().end = kNoLimit;
  return pieces;
}

PieceFit FitPiece(const Piece& piece, bool lineless, std::int64_t start, std::int64_t exit) {
  if (lineless) return exit >= piece.end ? PieceFit::Empty : PieceFit::ReadAgain;
  // A piece whose first line lies inside a record that began before it, or
  // that the records before it passed, is read again.
  return start == exit ? PieceFit::Fits : PieceFit::ReadAgain;
}

Piece AgainFrom(const Piece& piece, std::int64_t exit, std::int64_t line) {
  Piece again = piece;
  again.exactStart = exit;
  again.exactLine = line;
  return again;
}

SiteIndex BuildSiteIndexInPieces(const std::string& fileName, std::int64_t pieceBytes,
                                 unsigned threads) {
  const auto file = std::make_shared<const OpenedFile>(fileName);
  const std::vector<Piece> pieces = CutIntoPieces(file->Size(), pieceBytes);
  SiteIndex index;
  std::int64_t exit = 0;      // where the pieces read so far ended
  std::int64_t exitLine = 1;  // and on which line
  RunInOrder<PieceIndex>(
      pieces.size(), threads, 2 * static_cast<std::size_t>(threads),
      [&](std::size_t p) { return IndexPiece(file, pieces[p]); },
      [&](std::size_t p, PieceIndex& result) {
        switch (FitPiece(pieces[p], result.lineless, result.start, exit)) {
          case PieceFit::Fits:
            break;
          case PieceFit::Empty:
            return;
          case PieceFit::ReadAgain:
            result = IndexPiece(file, AgainFrom(pieces[p], exit, exitLine));
            break;
        }
        const std::int64_t shift = exitLine - result.startLine;
        for (SiteEntry& entry : result.entries) {
          entry.SiteLine += shift;
          index.entries.push_back(entry);
        }
        if (result.collection) index.CollectionName = std::move(*result.collection);
        exit = result.exit;
        exitLine = result.exitLine + shift;
      });
  return index;
}

SiteIndex BuildSiteIndex(const std::string& fileName) {
  return BuildSiteIndexInPieces(fileName, kIndexPieceBytes, WorkThreads(kMaxIndexThreads));
}

}  // namespace tensavg
