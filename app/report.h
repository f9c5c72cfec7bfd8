// The means of a collection as a table: every site in one pass over the data
// file (--report), or the current site with the operator's selection appended
// to a means file (--means and the G key).
//
// Both use one row layout, one row per site:
//   site,site_number,samples,selected,kmean,kmax,dec_max,inc_max,kint,dec_int,
//   inc_int,kmin,dec_min,inc_min,L,F,P,shape,cone_min,cone_max,band_min,
//   band_max,excluded
// The mean is formed exactly as the mean panel forms it, so the numbers are the
// panel's numbers before the panel rounds them. Values are the shortest text
// that reads back as the same float; a value that does not exist (fewer than
// two samples in the mean, or a division by zero) is left empty in CSV and is
// null in JSON, never "nan" or "inf".
//
// Under --normalise trace every row ends with a `normalisation` column; with
// --stats it is followed by the field's statistics (StatsColumns), numbers of
// 7 significant digits. The default rows are unchanged.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "data/sample_table.h"
#include "data/site_source.h"
#include "platform/text/text_decoder.h"
#include "site/site_result.h"
#include "tensor/types.h"

namespace tensavg {

enum class ReportFormat { Csv, Json };

// Writes the report of every site of `source` to `out`, in the source's one
// pass (for the collection file: in pieces on every core, the rows coming out
// in file order as soon as their pieces are done, only the sites being read
// held). Throws FileError on file failures.
// With a bootstrap the sites are first counted, so that each is summarised
// knowing its position (its random stream), and then done on up to `threads`
// threads (0: every core); the rows do not depend on the number. The rows of
// `chosen` (by site position: the sites whose samples the operator chose, see
// app/saved_work.h) stand in place of those sites' own.
using ChosenRows = std::map<int, SiteText>;
void WriteReport(const SiteSource& source, ReportFormat format, std::ostream& out,
                 const SiteSettings& settings = {}, const ChosenRows& chosen = {},
                 unsigned threads = 0);

// WriteReport without a bootstrap, the census of the file's records taken in
// the report's own pass where the source can (SiteSource::
// ForEachSiteTakingCensus), so the file is read once: `goOn` is asked before
// a file without site records gives its one row, and false leaves `out`
// empty. False, nothing written, when the census cannot be taken so.
bool WriteReportTakingCensus(const SiteSource& source, ReportFormat format, std::ostream& out,
                             const SiteSettings& settings, const SiteSource::GoOn& goOn,
                             RecordCensus& census);

// The row of a site as the report writes it, without its position.
SiteText ReportRow(const SiteIdentity& site, const SampleTable& table, ReportFormat format,
                   const SiteSettings& settings = {});

// The same for the collection file `dataFile`, its names decoded by `names`.
void WriteReport(const std::string& dataFile, ReportFormat format, std::ostream& out,
                 const SiteSettings& settings = {}, TextEncoding names = TextEncoding::Detect);
// The same with the file read in pieces of `pieceBytes` on up to `threads`
// threads; the rows do not depend on either.
void WriteReportInPieces(const std::string& dataFile, ReportFormat format, std::ostream& out,
                         std::int64_t pieceBytes, unsigned threads,
                         const SiteSettings& settings = {});

// The CSV row, line end included, of the site `site` with the current
// selection of `table`.
std::string MeanRow(const SiteIdentity& site, const SampleTable& table,
                    const SiteSettings& settings = {});

// Appends `rows` (whole CSV rows) to the means file, all or nothing, the header
// of `settings` first when the file is new or empty and on a fresh line when
// its last line has no end. Nothing already in the file is ever changed.
// Returns an empty string, or a message naming the file.
[[nodiscard]] std::string AppendMeanRows(const std::string& meansFile, std::string_view rows,
                                         const SiteSettings& settings = {});

// The same for one site's row.
[[nodiscard]] std::string AppendMeanRow(const std::string& meansFile, const SiteIdentity& site,
                                        const SampleTable& table,
                                        const SiteSettings& settings = {});
// Throws FileError naming the file when `meansFile` exists, is not empty and
// does not begin with the header of the rows `settings` give (a file begun
// with other options or by another version), so that one file never mixes
// two sets of columns. A missing or empty file is fine.
void CheckMeansHeader(const std::string& meansFile, const SiteSettings& settings);

// One row of the table, before formatting. Every optional is empty when the
// value is undefined or not finite.
struct SiteSummary {
  int site = 0;            // position in the file, from 1
  std::string siteNumber;  // NumberText of the SIT record's number; empty without one
  int samples = 0;         // samples loaded
  int selected = 0;        // samples that entered the mean
  std::optional<float> kmean;
  std::optional<float> shown[3];  // maximum, intermediate, minimum
  std::optional<float> dec[3], inc[3];
  std::optional<float> L, F, P;
  std::optional<FabricShape> shape;
  std::optional<float> coneMin, coneMax, bandMin, bandMax;  // degrees
  // Labels, leading blanks removed, of the samples left out of the mean:
  // deselected, or without a defined tensor.
  std::vector<std::string> excluded;

  // The columns after `excluded`: the normalisation's name under trace or
  // with --stats, then the statistics with --stats.
  Normalisation rule = Normalisation::K1;
  bool normalisationColumn = false;
  bool statsColumns = false;
  std::optional<SiteStats> stats;  // with statsColumns, when the mean is valid
};

// The mean of the selected samples of `table`, as the screen computes it.
SiteSummary SummariseSite(int site, std::string siteNumber, const SampleTable& table);
// The same with the curve steps of a caller that summarises many sites.
SiteSummary SummariseSite(int site, std::string siteNumber, const SampleTable& table,
                          const CurveSteps& steps, const SiteSettings& settings = {});

// The names of the statistics columns, in order.
std::vector<std::string> StatsColumns();
std::string CsvHeader(const SiteSettings& settings = {});  // ends with a line end
std::string CsvRow(const SiteSummary& s);                  // ends with a line end
// The same without the site's position, for a writer that learns it last:
// the text before it and the text after it.
using RowText = SiteText;
RowText CsvRowText(const SiteSummary& s);
RowText JsonObjectText(const SiteSummary& s);

// Text of a value: the shortest digits that read back as the same float.
std::string FloatText(float v);
// The shape's word in a row: prolate, oblate or neutral.
const char* ShapeName(FabricShape shape);
// A sample's label as rows give it, leading blanks removed.
std::string WithoutLeadingBlanks(const std::string& label);
// Text of a statistic: 7 significant digits, the shortest form.
std::string StatText(double v);
// `text` as a JSON string literal, quotes included. Bytes that do not form
// valid UTF-8 are taken as Latin-1 and escaped as \u00XX.
std::string JsonString(const std::string& text);
// `text` as one CSV field, quoted when it holds a comma, quote, CR or LF.
std::string CsvField(const std::string& text);

}  // namespace tensavg
