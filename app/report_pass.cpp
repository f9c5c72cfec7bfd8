// The report of every site: the site source's one pass, each site summarised
// on the pass's threads and its row written, in file order, as it comes back.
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
  const CurveSteps steps;
  RowSink sink(format, out);
  source.ForEachSite(
      [&](const SiteIdentity& id, const SampleTable& table) {
        return Row(SummariseSite(0, id.numberText, table, steps), format);
      },
      [&](int position, const RowText& row) { sink.Add(row, position); });
  sink.Finish();
}

void WriteReport(const std::string& dataFile, ReportFormat format, std::ostream& out) {
  WriteReport(CollectionSource(dataFile), format, out);
}

void WriteReportInPieces(const std::string& dataFile, ReportFormat format, std::ostream& out,
                         std::int64_t pieceBytes, unsigned threads) {
  WriteReport(CollectionSource(dataFile, PassPieces{pieceBytes, threads}), format, out);
}

}  // namespace tensavg
