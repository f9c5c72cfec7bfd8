// The report of every site: the site source's one pass, each site summarised
// on the pass's threads and its row written, in file order, as it comes back.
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
                 const SiteSettings& settings, unsigned threads) {
  const CurveSteps steps;
  RowSink sink(format, out, CsvHeader(settings));
  if (!settings.bootstrap) {
    source.ForEachSite(
        [&](const SiteIdentity& id, const SampleTable& table) {
          return Row(SummariseSite(0, id.numberText, table, steps, settings), format);
        },
        [&](int position, const RowText& row) { sink.Add(row, position); });
    sink.Finish();
    return;
  }
  // A site's bootstrap stream follows from its position, which the one pass
  // learns only once the sites before it are counted: count them first, then
  // load and summarise the sites on every core, in order.
  const std::size_t count = static_cast<std::size_t>(std::max(source.SiteCount(), 1));
  const unsigned workers = threads == 0 ? WorkThreads(64) : threads;
  RunInOrder<RowText>(
      count, workers, 4 * static_cast<std::size_t>(workers),
      [&](std::size_t p) {
        const int k = static_cast<int>(p) + 1;
        const SiteIdentity id = source.Identity(k);
        return Row(SummariseSite(id.position, id.numberText, source.LoadSite(k), steps, settings),
                   format);
      },
      [&](std::size_t p, const RowText& row) { sink.Add(row, static_cast<int>(p) + 1); });
  sink.Finish();
}

void WriteReport(const std::string& dataFile, ReportFormat format, std::ostream& out,
                 const SiteSettings& settings) {
  WriteReport(CollectionSource(dataFile), format, out, settings);
}

void WriteReportInPieces(const std::string& dataFile, ReportFormat format, std::ostream& out,
                         std::int64_t pieceBytes, unsigned threads, const SiteSettings& settings) {
  WriteReport(CollectionSource(dataFile, PassPieces{pieceBytes, threads}), format, out, settings,
              threads);
}

}  // namespace tensavg
