// The report's pass over the data file, cut into pieces read at once on
// several threads.
//
// Each piece is read as the first pass reads it, which tells where each site
// begins. The bytes read since the current site began are kept, and when the
// next SIT record ends the site, it is loaded from those bytes exactly as the
// screen loads it from the file (from the line after its SIT record, with a
// fresh reading state, up to the next SIT type field the loading meets) and
// summarised. A piece's sites are those whose SIT record begins in it; the
// last one is read on into the next piece up to the SIT record that ends it.
// The rows are written in file order as their pieces come back. A piece reads
// its bytes once; only the bytes of the site being read and the rows of the
// pieces in flight are held, so memory does not grow with the file.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/report.h"
#include "data/data_file.h"
#include "data/field_reader.h"
#include "data/site_loader.h"
#include "data/site_scan.h"
#include "platform/ordered_work.h"
#include "site/uncertainty.h"

namespace tensavg {
namespace {

// A piece holds a few dozen sites of a few hundred samples each.
constexpr std::int64_t kReportPieceBytes = 256 * 1024;
constexpr unsigned kMaxReportThreads = 16;
// Finished pieces waiting to be written, beyond one per thread.
constexpr std::size_t kPiecesInReserve = 2;

// What a piece gives: the rows of its sites, in order, with the sites'
// positions left for the writer to put in.
struct PieceReport {
  bool lineless = false;   // no line begins in the piece; nothing below is set
  std::int64_t start = 0;  // offset of the piece's first record
  std::int64_t exit = 0;   // offset at which the next piece's records begin
  std::vector<RowText> sites;
  // The first piece of a file without SIT records in that piece: the whole
  // file as one site, when the piece reached the end of the file.
  std::optional<SiteSummary> unnumbered;
};

RowText Row(const SiteSummary& s, ReportFormat format) {
  return format == ReportFormat::Csv ? CsvRowText(s) : JsonObjectText(s);
}

PieceReport ReportPiece(const std::shared_ptr<const OpenedFile>& file, ReportFormat format,
                        const Piece& piece, const CurveSteps& steps) {
  std::optional<FieldReader> opened = OpenPiece(file, piece);
  PieceReport result;
  if (!opened) {
    result.lineless = true;
    return result;
  }
  FieldReader& reader = *opened;
  result.start = reader.Offset();
  // The bytes of the site being read stay in the reader's buffer; up to the
  // first SIT record, those from the piece's start.
  reader.KeepFrom(result.start);

  // The site that begins at `begin`, loaded from the kept bytes up to `end`;
  // a loading that runs past them (a malformed file) reads on in the file
  // unless they end the file.
  SampleTable table;  // kept from site to site for its room
  const auto load = [&](std::int64_t begin, std::int64_t end, bool endsTheFile,
                        std::string number) {
    FieldReader site(reader.Kept(begin, end), begin, 1, endsTheFile ? nullptr : file);
    table.samples.clear();
    LoadState state;
    ReadSiteBody(site, state, table);
    return SummariseSite(0, std::move(number), table, steps);
  };

  struct OpenSite {
    std::int64_t begin;
    std::string number;
  };
  std::optional<OpenSite> open;
  // The first piece begins with the records before any SIT record.
  bool leading = piece.exactStart == 0;
  bool exitFound = false;
  SiteScanner scanner(reader);
  for (;;) {
    const SiteScanner::Stop stop = scanner.Next(exitFound ? kNoLimit : piece.end);
    if (stop == SiteScanner::Stop::Limit) {
      result.exit = reader.Offset();
      exitFound = true;
      // Records before the first SIT record are not read on past the first
      // piece: they make a site only in a file without SIT records, which is
      // then loaded on its own (see WriteReport).
      if (!open) break;
      continue;
    }
    if (stop == SiteScanner::Stop::End) {
      if (!exitFound) result.exit = reader.Offset();
      if (open) {
        result.sites.push_back(
            Row(load(open->begin, reader.Offset(), true, std::move(open->number)), format));
      } else if (leading) {
        result.unnumbered = load(0, reader.Offset(), true, "");
      }
      break;
    }
    const SiteEntry& entry = scanner.Entry();
    leading = false;
    if (open) {
      result.sites.push_back(
          Row(load(open->begin, entry.BodyOffset, false, std::move(open->number)), format));
    }
    // A SIT record past the piece's end begins the next piece's sites.
    if (exitFound) break;
    open = OpenSite{entry.BodyOffset, NumberText(entry.SiteNumber)};
    reader.KeepFrom(entry.BodyOffset);
  }
  return result;
}

// Where the rows go: CSV lines, or the objects of one JSON array.
class RowSink {
 public:
  RowSink(ReportFormat format, std::ostream& out) : format_(format), out_(out) {
    out_ << (format_ == ReportFormat::Csv ? CsvHeader() : std::string("["));
  }
  void Add(const RowText& row, int site) {
    if (format_ == ReportFormat::Json) out_ << (first_ ? "\n" : ",\n");
    out_ << row.before << site << row.after;
    first_ = false;
  }
  void Finish() {
    if (format_ == ReportFormat::Json) out_ << (first_ ? "]\n" : "\n]\n");
    out_.flush();
  }

 private:
  ReportFormat format_;
  std::ostream& out_;
  bool first_ = true;
};

}  // namespace

void WriteReport(const std::string& dataFile, ReportFormat format, std::ostream& out) {
  WriteReportInPieces(dataFile, format, out, kReportPieceBytes, WorkThreads(kMaxReportThreads));
}

void WriteReportInPieces(const std::string& dataFile, ReportFormat format, std::ostream& out,
                         std::int64_t pieceBytes, unsigned threads) {
  // One opening for every piece: the file read is the file that was named
  // when the report began, even if it is renamed or removed meanwhile.
  const auto file = std::make_shared<const OpenedFile>(dataFile);
  const std::vector<Piece> pieces = CutIntoPieces(file->Size(), pieceBytes);
  const CurveSteps steps;
  RowSink sink(format, out);

  int sites = 0;
  std::int64_t exit = 0;  // where the pieces written so far ended
  std::optional<SiteSummary> unnumbered;
  RunInOrder<PieceReport>(
      pieces.size(), threads, threads + kPiecesInReserve,
      [&](std::size_t p) { return ReportPiece(file, format, pieces[p], steps); },
      [&](std::size_t p, PieceReport& result) {
        switch (FitPiece(pieces[p], result.lineless, result.start, exit)) {
          case PieceFit::Fits:
            break;
          case PieceFit::Empty:
            return;
          case PieceFit::ReadAgain:
            // Lines do not matter to the report.
            result = ReportPiece(file, format, AgainFrom(pieces[p], exit, 1), steps);
            break;
        }
        if (p == 0) unnumbered = std::move(result.unnumbered);
        for (const RowText& row : result.sites) sink.Add(row, ++sites);
        exit = result.exit;
      });

  // A file without SIT records is one site, read from its first line. The
  // first piece has it when it holds the whole file; a larger file is read
  // once more for it.
  if (sites == 0) {
    if (!unnumbered) {
      FieldReader reader(file, 0, 1);
      SampleTable table;
      LoadState state;
      ReadSiteBody(reader, state, table);
      unnumbered = SummariseSite(0, "", table, steps);
    }
    sink.Add(Row(*unnumbered, format), 1);
  }
  sink.Finish();
}

}  // namespace tensavg
