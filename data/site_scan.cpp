#include "data/site_scan.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/census_sweep.h"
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
  RecordCensus census;
};

PieceIndex IndexPiece(const std::shared_ptr<const OpenedFile>& file, const Piece& piece,
                      bool checkNumbers) {
  std::optional<FieldReader> opened = OpenPiece(file, piece);
  PieceIndex result;
  if (!opened) {
    result.lineless = true;
    return result;
  }
  FieldReader& reader = *opened;
  result.start = reader.Offset();
  result.startLine = reader.Line();
  SiteScanner scanner(reader, &result.census, checkNumbers);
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
    if (plainRecords_) {
      SkipOtherRecords(reader_, "COL", "SIT", limit, census_, checkNumbers_, plainRecords_);
    } else {
      SkipToSiteOrCollection(reader_, limit, census_, checkNumbers_);
    }
    if (reader_.Offset() >= limit) return Stop::Limit;
    if (reader_.AtEndOfFile()) return Stop::End;
    recordOffset_ = reader_.Offset();
    const FieldHead type = reader_.ReadFieldHead();
    const RecordKind kind = KindOf(type);
    if (census_ && kind != RecordKind::Sample && kind != RecordKind::Anisotropy) {
      census_->Add(type, kind, reader_.FieldLine(), FieldCheck{});
    }
    if (kind == RecordKind::Sample || kind == RecordKind::Anisotropy) {
      // A record the skipper could not take where it lies (its line runs
      // past the bytes in memory): its fields are checked from a copy of the
      // rest of its line, when that is of a record's size.
      const std::int64_t line = reader_.FieldLine();
      if (!census_) {
        reader_.SkipRestOfLine();
      } else if (reader_.EndedLine()) {
        census_->Add(type, kind, line, CheckFields(kind, {}, true, checkNumbers_));
      } else if (reader_.ReadRestOfLine(rest_, kFieldBytes)) {
        census_->Add(type, kind, line, CheckFields(kind, rest_, false, checkNumbers_));
      } else {
        census_->Add(type, kind, line, FieldCheck{FieldFit::TooMany, true});
      }
    } else if (type.Is("COL")) {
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

SiteIndex BuildSiteIndexInPieces(const std::string& fileName, std::int64_t pieceBytes,
                                 unsigned threads, bool checkNumbers, TextEncoding names) {
  const auto file = std::make_shared<const OpenedFile>(fileName);
  const std::vector<Piece> pieces = CutIntoPieces(file->Size(), pieceBytes);
  SiteIndex index;
  index.file = file->Identity();
  index.census.numbersChecked = checkNumbers;
  std::int64_t exit = 0;      // where the pieces read so far ended
  std::int64_t exitLine = 1;  // and on which line
  RunInOrder<PieceIndex>(
      pieces.size(), threads, 2 * static_cast<std::size_t>(threads),
      [&](std::size_t p) { return IndexPiece(file, pieces[p], checkNumbers); },
      [&](std::size_t p, PieceIndex& result) {
        switch (FitPiece(pieces[p], result.lineless, result.start, exit)) {
          case PieceFit::Fits:
            break;
          case PieceFit::Empty:
            return;
          case PieceFit::ReadAgain:
            result = IndexPiece(file, AgainFrom(pieces[p], exit, exitLine), checkNumbers);
            break;
        }
        const std::int64_t shift = exitLine - result.startLine;
        for (SiteEntry& entry : result.entries) {
          entry.SiteLine += shift;
          index.entries.push_back(entry);
        }
        if (result.collection) index.CollectionName = std::move(*result.collection);
        index.census.Merge(result.census, shift);
        exit = result.exit;
        exitLine = result.exitLine + shift;
      });
  index.CollectionName = TextDecoder(names).Decode(index.CollectionName);
  return index;
}

SiteIndex BuildSiteIndex(const std::string& fileName, bool checkNumbers, TextEncoding names) {
  return BuildSiteIndexInPieces(fileName, kIndexPieceBytes, WorkThreads(kMaxIndexThreads),
                                checkNumbers, names);
}

}  // namespace tensavg
