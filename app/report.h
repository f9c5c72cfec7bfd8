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
#include "tensor/types.h"

namespace tensavg {

class CurveSteps;

enum class ReportFormat { Csv, Json };

// Writes the report of every site of `source` to `out`, in the source's one
// pass (for the collection file: in pieces on every core, the rows coming out
// in file order as soon as their pieces are done, only the sites being read
// held). Throws FileError on file failures.
void WriteReport(const SiteSource& source, ReportFormat format, std::ostream& out);
// Rows to put in place of the ones the pass forms, by site position: the
// sites whose samples the operator chose (see app/saved_work.h).
using ChosenRows = std::map<int, SiteText>;

// The same with the rows of `chosen` in place of those sites' own.
void WriteReport(const SiteSource& source, ReportFormat format, std::ostream& out,
                 const ChosenRows& chosen);

// The row of a site as the report writes it, without its position.
SiteText ReportRow(const SiteIdentity& site, const SampleTable& table, ReportFormat format);

// The same for the collection file `dataFile`, its names decoded by `names`.
void WriteReport(const std::string& dataFile, ReportFormat format, std::ostream& out,
                 TextEncoding names = TextEncoding::Detect);
// The same with the file read in pieces of `pieceBytes` on up to `threads`
// threads; the rows do not depend on either.
void WriteReportInPieces(const std::string& dataFile, ReportFormat format, std::ostream& out,
                         std::int64_t pieceBytes, unsigned threads);

// The CSV row, line end included, of the site `site` with the current
// selection of `table`.
std::string MeanRow(const SiteIdentity& site, const SampleTable& table);

// Appends `rows` (whole CSV rows) to the means file, all or nothing, the header
// first when the file is new or empty and on a fresh line when its last line
// has no end. Nothing already in the file is ever changed. Returns an empty
// string, or a message naming the file.
[[nodiscard]] std::string AppendMeanRows(const std::string& meansFile, std::string_view rows);

// The same for one site's row.
[[nodiscard]] std::string AppendMeanRow(const std::string& meansFile, const SiteIdentity& site,
                                        const SampleTable& table);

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
};

// The mean of the selected samples of `table`, as the screen computes it.
SiteSummary SummariseSite(int site, std::string siteNumber, const SampleTable& table);
// The same with the curve steps of a caller that summarises many sites.
SiteSummary SummariseSite(int site, std::string siteNumber, const SampleTable& table,
                          const CurveSteps& steps);

std::string CsvHeader();                   // ends with a line end
std::string CsvRow(const SiteSummary& s);  // ends with a line end
// The same without the site's position, for a writer that learns it last:
// the text before it and the text after it.
using RowText = SiteText;
RowText CsvRowText(const SiteSummary& s);
RowText JsonObjectText(const SiteSummary& s);

// Text of a value: the shortest digits that read back as the same float.
std::string FloatText(float v);
// `text` as a JSON string literal, quotes included. Bytes that do not form
// valid UTF-8 are taken as Latin-1 and escaped as \u00XX.
std::string JsonString(const std::string& text);
// `text` as one CSV field, quoted when it holds a comma, quote, CR or LF.
std::string CsvField(const std::string& text);

}  // namespace tensavg
