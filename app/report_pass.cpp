// The report of every site, in named steps:
//  1. The site source reads every site once (SiteSource::ForEachSite; for the
//     collection file, one pass in pieces on every core: collection_pass.cpp).
//  2. Summarise: each site's row is made on the pass's threads (SummariseSite,
//     then the CSV or JSON text around the place of the site's position).
//  3. Take: the rows come back in file order and the RowSink writes them,
//     with their positions, as they come.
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
#include <memory>
#include <utility>

#include "app/report.h"
#include "data/collection_source.h"
#include "site/uncertainty.h"

namespace tensavg {
namespace {

RowText Row(const SiteSummary& s, ReportFormat format) {
  return format == ReportFormat::Csv ? CsvRowText(s) : JsonObjectText(s);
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

void WriteReport(const SiteSource& source, ReportFormat format, std::ostream& out) {
  WriteReport(source, format, out, ChosenRows{});
}

void WriteReport(const SiteSource& source, ReportFormat format, std::ostream& out,
                 const ChosenRows& chosen) {
  const CurveSteps steps;
  RowSink sink(format, out);
  const auto summarise = [&](const SiteIdentity& id, const SampleTable& table) {
    return Row(SummariseSite(0, id.numberText, table, steps), format);
  };
  // A site the operator chose samples of has its own row, formed at start.
  const auto take = [&](int position, const RowText& row) {
    const auto own = chosen.find(position);
    sink.Add(own == chosen.end() ? row : own->second, position);
  };
  source.ForEachSite(summarise, take);
  sink.Finish();
}

SiteText ReportRow(const SiteIdentity& site, const SampleTable& table, ReportFormat format) {
  return Row(SummariseSite(0, site.numberText, table), format);
}

void WriteReport(const std::string& dataFile, ReportFormat format, std::ostream& out,
                 TextEncoding names) {
  WriteReport(CollectionSource(dataFile, PassPieces{}, names), format, out);
}

void WriteReportInPieces(const std::string& dataFile, ReportFormat format, std::ostream& out,
                         std::int64_t pieceBytes, unsigned threads) {
  WriteReport(CollectionSource(dataFile, PassPieces{pieceBytes, threads}), format, out);
}

}  // namespace tensavg
