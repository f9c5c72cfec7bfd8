#include "data/file_pieces.h"

#include <algorithm>

namespace tensavg {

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

}  // namespace tensavg
