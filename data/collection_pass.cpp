// Every site of the collection file in one pass, cut into pieces read at once
// on several threads (CollectionSource::ForEachSite).
//
// The trade-off: each byte is read once and memory does not grow with the
// file, at the price of keeping the bytes of the site being read and of
// checking that each piece, read on its own, joins the one before it. A site
// whose bytes outgrow what is kept (ByteWindow::kKeptBytes) is read a second
// time, from the file, so memory does not grow with a long line either.
//
// The steps, for each piece:
//  1. Open the piece at its first line (OpenPiece) and scan its records as the
//     first pass does (SiteScanner), which tells where each site begins.
//  2. Keep the bytes read since the current site began; when the next SIT
//     record ends the site, load it from those bytes exactly as LoadSite
//     loads it from the file (from the line after its SIT record, with a fresh
//     reading state, up to the next SIT type field the loading meets) and
//     summarise it on the piece's thread. When the census kept every line of
//     the site as a plain line (the usual case), the site is loaded from
//     those lines alone (ReadSiteFromPlainRecords), without reading its bytes
//     again.
//  3. A piece's sites are those whose SIT record begins in it; the last one is
//     read on into the next piece up to the SIT record that ends it.
// Then, in file order on the calling thread:
//  4. Check that the piece begins where the one before it ended (FitPiece);
//     one that does not is read again from there.
//  5. Hand its sites to `take`, counting their positions.
//  6. A file without SIT records is one site: the first piece has it when it
//     holds the whole file; a larger file is read once more for it.
// In the code: ReadPiece (steps 1 to 3, on the pass's threads, with
// SiteFromKeptBytes for step 2) and TakeInOrder (steps 4 to 6).
//
// The tests that guard it read the report of many files, malformed ones
// included, in pieces of a few bytes on several threads and compare it with
// the sites loaded one by one as the screen loads them:
// Report.EveryRowIsTheSiteAsTheScreenLoadsIt and Report.PiecesInsideOneLongLine
// in tests/test_app_report.cpp. The fuzzer (fuzz/fuzz_datafile.cpp) does the
// same on its inputs.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "data/collection_source.h"
#include "data/field_reader.h"
#include "data/file_error.h"
#include "data/file_pieces.h"
#include "data/number_text.h"
#include "data/site_loader.h"
#include "data/site_scan.h"
#include "platform/ordered_work.h"

namespace tensavg {
namespace {

constexpr unsigned kMaxPassThreads = 16;
// Finished pieces waiting to be taken, beyond one per thread.
constexpr std::size_t kPiecesInReserve = 2;

// What a piece gives: the summaries of its sites, in order.
struct PieceSites {
  bool lineless = false;       // no line begins in the piece; nothing below is set
  std::int64_t start = 0;      // offset of the piece's first record
  std::int64_t startLine = 1;  // its line, as counted in the piece
  std::int64_t exit = 0;       // offset at which the next piece's records begin
  std::int64_t exitLine = 1;
  // When the pass takes the census: that of the piece's own records.
  RecordCensus census;
  std::vector<SiteText> sites;
  // The first piece of a file without SIT records in that piece: the whole
  // file as one site, when the piece reached the end of the file.
  std::optional<SiteText> unnumbered;
};

SiteIdentity IdentityOf(const SiteEntry& entry) {
  SiteIdentity id;
  id.number = entry.SiteNumber;
  id.numberText = NumberText(entry.SiteNumber);
  return id;
}

// Step 2: loads the site whose records lie in `bytes` (from its body's first
// line on) and summarises it. A loading that runs past them (a malformed
// file) reads on in `file` unless it is null.
class SiteFromKeptBytes {
 public:
  SiteFromKeptBytes(const SiteSource::Summarise& summarise, TextEncoding names)
      : summarise_(summarise), names_(names) {}

  // `plain` holds the plain lines of those bytes as the census read them;
  // the site's records end at `bodyEnd`. When those lines are all of them the
  // site is taken from them alone.
  SiteText operator()(std::string_view bytes, std::int64_t begin, std::int64_t bodyEnd,
                      const std::shared_ptr<const OpenedFile>& more, const SiteIdentity& id,
                      const PlainRecords& plain) {
    LoadState state(names_);
    if (ReadSiteFromPlainRecords(bytes, begin, bodyEnd, plain, state, table_)) {
      return summarise_(id, table_);
    }
    FieldReader site(bytes, begin, 1, more);
    plain.Rewind();
    return Load(site, id, &plain);
  }
  // The same for a site too long to keep: read again from the file.
  SiteText operator()(const std::shared_ptr<const OpenedFile>& file, std::int64_t begin,
                      const SiteIdentity& id) {
    FieldReader site(file, begin, 1);
    return Load(site, id);
  }

 private:
  SiteText Load(FieldReader& site, const SiteIdentity& id, const PlainRecords* plain = nullptr) {
    table_.samples.clear();
    table_.notNumbers = {};
    LoadState state(names_);
    ReadSiteBody(site, state, table_, plain);
    return summarise_(id, table_);
  }

  const SiteSource::Summarise& summarise_;
  TextEncoding names_;
  SampleTable table_;  // kept from site to site for its room
};

// Steps 1 to 3 for one piece.
PieceSites ReadPiece(const std::shared_ptr<const OpenedFile>& file, const Piece& piece,
                     const SiteSource::Summarise& summarise, TextEncoding names, bool census) {
  std::optional<FieldReader> opened = OpenPiece(file, piece);
  PieceSites result;
  if (!opened) {
    result.lineless = true;
    return result;
  }
  FieldReader& reader = *opened;
  result.start = reader.Offset();
  result.startLine = reader.Line();
  // Up to the first SIT record, the bytes from the piece's start are kept.
  reader.KeepFrom(result.start);
  SiteFromKeptBytes load(summarise, names);
  // The plain AMO and ANI lines since the current site began (or the piece,
  // before the first SIT record), read once by the census for the loading.
  PlainRecords plain;
  // The site's records run from `begin` to `bodyEnd`; its bytes are kept up
  // to `end`.
  const auto finish = [&](std::int64_t begin, std::int64_t bodyEnd, std::int64_t end,
                          bool endsTheFile, const SiteIdentity& id) {
    // A site longer than the bytes kept (a line of megabytes) is read again
    // from the file, which its bytes, then the file from their end, are.
    if (!reader.KeptAll()) return load(file, begin, id);
    return load(reader.Kept(begin, end), begin, bodyEnd, endsTheFile ? nullptr : file, id, plain);
  };

  struct OpenSite {
    std::int64_t begin;
    SiteIdentity id;
  };
  std::optional<OpenSite> open;
  // The first piece begins with the records before any SIT record.
  bool leading = piece.exactStart == 0;
  bool exitFound = false;
  // The census counts the records that begin in the piece, as the first
  // pass does, and none of those read on past its end. Records before the
  // first SIT record make a site only in the first piece, so only there are
  // their plain lines kept for a loading.
  SiteScanner scanner(reader, census ? &result.census : nullptr, true, leading ? &plain : nullptr);
  for (;;) {
    const SiteScanner::Stop stop = scanner.Next(exitFound ? kNoLimit : piece.end);
    if (stop == SiteScanner::Stop::Limit) {
      result.exit = reader.Offset();
      result.exitLine = reader.Line();
      exitFound = true;
      scanner.StopCensus();
      // Records before the first SIT record are not read on past the first
      // piece: they make a site only in a file without SIT records (step 6).
      if (!open) break;
      continue;
    }
    if (stop == SiteScanner::Stop::End) {
      if (!exitFound) {
        result.exit = reader.Offset();
        result.exitLine = reader.Line();
      }
      const std::int64_t end = reader.Offset();
      if (open) {
        result.sites.push_back(finish(open->begin, end, end, true, open->id));
      } else if (leading) {
        result.unnumbered = finish(result.start, end, end, true, SiteIdentity{});
      }
      break;
    }
    const SiteEntry& entry = scanner.Entry();
    leading = false;
    if (open) {
      result.sites.push_back(
          finish(open->begin, scanner.RecordOffset(), entry.BodyOffset, false, open->id));
    }
    // A SIT record past the piece's end begins the next piece's sites.
    if (exitFound) break;
    open = OpenSite{entry.BodyOffset, IdentityOf(entry)};
    reader.KeepFrom(entry.BodyOffset);
    plain.Clear();
    scanner.KeepPlainRecords(&plain);
  }
  return result;
}

// Steps 4 to 6, on the calling thread: the pieces in file order, each fitted
// to the one before it, their sites handed on with their positions.
class TakeInOrder {
 public:
  // With `census`, the pieces' censuses are gathered into it, their lines
  // shifted to the file's, and `goOn` is asked before step 6.
  TakeInOrder(const std::shared_ptr<const OpenedFile>& file, const std::vector<Piece>& pieces,
              const SiteSource::Summarise& summarise, const SiteSource::Take& take,
              TextEncoding names, const SiteSource::GoOn* goOn, RecordCensus* census)
      : file_(file),
        pieces_(pieces),
        summarise_(summarise),
        take_(take),
        names_(names),
        goOn_(goOn),
        census_(census) {}

  void Add(std::size_t p, PieceSites& result) {
    if (!Fit(p, result)) return;
    if (p == 0) unnumbered_ = std::move(result.unnumbered);
    for (const SiteText& site : result.sites) take_(++sites_, site);  // step 5
    const std::int64_t shift = exitLine_ - result.startLine;
    if (census_) census_->Merge(result.census, shift);
    exit_ = result.exit;
    exitLine_ = result.exitLine + shift;
  }

  // Step 6: a file without SIT records is one site.
  void Finish() {
    if (sites_ > 0) return;
    if (goOn_ && census_ && !(*goOn_)(*census_)) return;
    if (!unnumbered_) {
      FieldReader reader(file_, 0, 1);
      SampleTable table;
      LoadState state(names_);
      ReadSiteBody(reader, state, table);
      unnumbered_ = summarise_(SiteIdentity{}, table);
    }
    take_(1, *unnumbered_);
  }

 private:
  // Step 4: false when the piece has nothing of its own; a piece that does
  // not begin where the one before it ended is read again from there.
  bool Fit(std::size_t p, PieceSites& result) const {
    switch (FitPiece(pieces_[p], result.lineless, result.start, exit_)) {
      case PieceFit::Fits:
        return true;
      case PieceFit::Empty:
        return false;
      case PieceFit::ReadAgain:
        result = ReadPiece(file_, AgainFrom(pieces_[p], exit_, exitLine_), summarise_, names_,
                           census_ != nullptr);
        return true;
    }
    return true;
  }

  const std::shared_ptr<const OpenedFile>& file_;
  const std::vector<Piece>& pieces_;
  const SiteSource::Summarise& summarise_;
  const SiteSource::Take& take_;
  TextEncoding names_;
  const SiteSource::GoOn* goOn_;
  RecordCensus* census_;
  int sites_ = 0;
  std::int64_t exit_ = 0;      // where the pieces taken so far ended
  std::int64_t exitLine_ = 1;  // and on which line
  std::optional<SiteText> unnumbered_;
};

}  // namespace

void CollectionSource::ForEachSite(const Summarise& summarise, const Take& take) const {
  Pass(summarise, take, nullptr, nullptr);
}

bool CollectionSource::ForEachSiteTakingCensus(const Summarise& summarise, const Take& take,
                                               const GoOn& goOn, RecordCensus& census) const {
  census = RecordCensus{};
  census.numbersChecked = true;
  Pass(summarise, take, &goOn, &census);
  return true;
}

void CollectionSource::Pass(const Summarise& summarise, const Take& take, const GoOn* goOn,
                            RecordCensus* census) const {
  // One opening for every piece: the file read is the file that was named
  // when the pass began, even if it is renamed or removed meanwhile.
  const auto file = std::make_shared<const OpenedFile>(fileName_);
  if (index_ && index_->file != file->Identity()) throw FileChanged(fileName_);
  const std::vector<Piece> pieces = CutIntoPieces(file->Size(), pieces_.pieceBytes);
  const unsigned threads = pieces_.threads > 0 ? pieces_.threads : WorkThreads(kMaxPassThreads);
  TakeInOrder inOrder(file, pieces, summarise, take, names_, goOn, census);
  RunInOrder<PieceSites>(
      pieces.size(), threads, threads + kPiecesInReserve,
      [&](std::size_t p) {
        return ReadPiece(file, pieces[p], summarise, names_, census != nullptr);
      },
      [&](std::size_t p, PieceSites& result) { inOrder.Add(p, result); });
  inOrder.Finish();
  // A file written to while it was read may have given rows of no file.
  if (file->CurrentIdentity() != file->Identity()) throw FileChanged(fileName_);
}

}  // namespace tensavg
