// The report of every site, in named steps:
//  1. The site source reads every site once (SiteSource::ForEachSite; for the
//     collection file, one pass in pieces on every core: collection_pass.cpp).
//  2. Summarise: each site's row is made on the pass's threads (SummariseSite,
//     then the CSV or JSON text around the place of the site's position).
//  3. Take: the rows come back in file order and the RowSink writes them,
//     with their positions, as they come.
// With a bootstrap, a site's random stream follows from its position, which
// the one pass learns only once the sites before it are counted: the sites
// are counted first, then loaded and summarised on every core, in order.
//
// The trade-off: a row is made where its site was read and written as soon as
// the sites before it are, so memory holds a few pieces of the file, not the
// report; the price is a site's row split where its position goes, since the
// position is known only once the sites before it are counted.
//
// Guarded by Report.EveryRowIsTheSiteAsTheScreenLoadsIt (every row equals its
// site loaded on its own and summarised, on random and malformed files read in
// pieces of a few bytes) and Report.PiecesInsideOneLongLine, in
// tests/test_app_report.cpp; JsonHoldsTheSameRowsAsCsv guards the two sinks.
#include <algorithm>
#include <memory>
#include <utility>

#include "app/report.h"
#include "data/collection_source.h"
#include "platform/ordered_work.h"
#include "site/uncertainty.h"

namespace tensavg {
namespace {

RowText Row(const SiteSummary& s, ReportFormat format) {
  return format == ReportFormat::Csv ? CsvRowText(s) : JsonObjectText(s);
}

// Where the rows go: CSV lines, or the objects of one JSON array. The header
// is written with the first row (or at the end when there is none), so a file
// that cannot be read leaves standard output empty.
class RowSink {
 public:
  RowSink(ReportFormat format, std::ostream& out, std::string header)
      : format_(format), out_(out), header_(std::move(header)) {}
  void Add(const RowText& row, int site) {
    Start();
    if (format_ == ReportFormat::Json) out_ << (first_ ? "\n" : ",\n");
    out_ << row.before << site << row.after;
    first_ = false;
  }
  void Finish() {
    Start();
    if (format_ == ReportFormat::Json) out_ << (first_ ? "]\n" : "\n]\n");
    out_.flush();
  }

 private:
  void Start() {
    if (started_) return;
    out_ << (format_ == ReportFormat::Csv ? header_ : std::string("["));
    started_ = true;
  }

  ReportFormat format_;
  std::ostream& out_;
  std::string header_;
  bool started_ = false;
  bool first_ = true;
};

}  // namespace

void WriteReport(const SiteSource& source, ReportFormat format, std::ostream& out,
                 const SiteSettings& settings, const ChosenRows& chosen, unsigned threads) {
  const CurveSteps steps(CurveSteps::WithAngleTable{});
  RowSink sink(format, out, CsvHeader(settings));
  // A site the operator chose samples of has its own row, formed at start.
  const auto take = [&](int position, const RowText& row) {
    const auto own = chosen.find(position);
    sink.Add(own == chosen.end() ? row : own->second, position);
  };
  if (!settings.bootstrap) {
    source.ForEachSite(
        [&](const SiteIdentity& id, const SampleTable& table) {
          return Row(SummariseSite(0, id.numberText, table, steps, settings), format);
        },
        take);
    sink.Finish();
    return;
  }
  const std::size_t count = static_cast<std::size_t>(std::max(source.SiteCount(), 1));
  const unsigned workers = threads == 0 ? WorkThreads(64) : threads;
  RunInOrder<RowText>(
      count, workers, 4 * static_cast<std::size_t>(workers),
      [&](std::size_t p) {
        const int k = static_cast<int>(p) + 1;
        if (chosen.count(k) != 0) return RowText{};
        const SiteIdentity id = source.Identity(k);
        return Row(SummariseSite(id.position, id.numberText, source.LoadSite(k), steps, settings),
                   format);
      },
      [&](std::size_t p, const RowText& row) { take(static_cast<int>(p) + 1, row); });
  sink.Finish();
}

bool WriteReportTakingCensus(const SiteSource& source, ReportFormat format, std::ostream& out,
                             const SiteSettings& settings, const SiteSource::GoOn& goOn,
                             RecordCensus& census) {
  if (settings.bootstrap) return false;
  const CurveSteps steps(CurveSteps::WithAngleTable{});
  RowSink sink(format, out, CsvHeader(settings));
  bool refused = false;
  const bool taken = source.ForEachSiteTakingCensus(
      [&](const SiteIdentity& id, const SampleTable& table) {
        return Row(SummariseSite(0, id.numberText, table, steps, settings), format);
      },
      [&](int position, const RowText& row) { sink.Add(row, position); },
      [&](const RecordCensus& taken) {
        refused = !goOn(taken);
        return !refused;
      },
      census);
  if (taken && !refused) sink.Finish();
  return taken;
}

SiteText ReportRow(const SiteIdentity& site, const SampleTable& table, ReportFormat format,
                   const SiteSettings& settings) {
  return Row(SummariseSite(site.position, site.numberText, table, CurveSteps(), settings), format);
}

void WriteReport(const std::string& dataFile, ReportFormat format, std::ostream& out,
                 const SiteSettings& settings, TextEncoding names) {
  WriteReport(CollectionSource(dataFile, PassPieces{}, NumberCheck::PerSite, names), format, out, settings);
}

void WriteReportInPieces(const std::string& dataFile, ReportFormat format, std::ostream& out,
                         std::int64_t pieceBytes, unsigned threads, const SiteSettings& settings) {
  WriteReport(CollectionSource(dataFile, PassPieces{pieceBytes, threads}), format, out, settings,
              ChosenRows{}, threads);
}

}  // namespace tensavg
