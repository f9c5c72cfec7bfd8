/*
 * Writes tables with one row per sample, either as CSV or JSON with the sample's own parameters or
 * as MagIC rows. In both, the first callback of ForEachSite formats a site before its position is
 * known, and the second receives the position and writes the text. A SiteText carries the result
 * between them, its `after` string holding offsets in one table and a count in the other. Tables
 * in `chosen` replace a site's own in the second callback. Calling `start` again after the pass
 * gives a source without sites its header too.
 */
#include "app/sample_rows.h"

#include <cmath>
#include <optional>
#include <sstream>
#include <string_view>

#include "data/collection_source.h"
#include "formats/writers.h"
#include "stats/shape.h"
#include "stats/tensor_double.h"
#include "tensor/sample_parameters.h"

namespace tensavg {
namespace {

// SampleTokens yields 27 tokens for these 28 names, as `site` is added later. Token i therefore
// belongs to name i + 1, and a new column must be added at the same place in both.
constexpr const char* kSampleColumns[] = {
    "site",    "site_number", "sample",  "label", "selected", "defined", "kmean",
    "kmax",    "dec_max",     "inc_max", "kint",  "dec_int",  "inc_int", "kmin",
    "dec_min", "inc_min",     "L",       "F",     "P",        "shape",   "k1_k2",
    "k2_k3",   "k1_k3",       "pj",      "t",     "u",        "q",       "e"};

// The tokens of one sample's row after `site`, each as a CSV or JSON token.
template <typename Text, typename Missing>
std::vector<std::string> SampleTokens(const std::string& siteNumber, int n, const Sample& sample,
                                      Text text, Missing missing) {
  const Measurement& m = sample.ani;
  const SampleParams params = SampleParameters(m);
  auto flt = [&](float v) { return std::isfinite(v) ? FloatText(v) : missing(); };
  auto dbl = [&](const std::optional<double>& v) {
    return v && std::isfinite(*v) ? StatText(*v) : missing();
  };
  auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
  std::vector<std::string> t;
  t.push_back(siteNumber.empty() ? missing() : text(siteNumber));
  t.push_back(std::to_string(n));
  t.push_back(text(WithoutLeadingBlanks(sample.SampleLabel)));
  t.push_back(flag(sample.Selected));
  // This tells whether the tensor can enter the sums, apart from whether the sample is selected,
  // so a row may hold 1 in one column and 0 in the other.
  t.push_back(flag(SampleCanEnterSums(m)));
  // The cast on the first term makes the whole sum double, so three large floats do not overflow
  // before the division.
  const double km = (static_cast<double>(m.K1) + m.K2 + m.K3) / 3;
  t.push_back(std::isfinite(km) ? flt(static_cast<float>(km)) : missing());
  for (float v : {m.K1, m.D1, m.I1, m.K2, m.D2, m.I2, m.K3, m.D3, m.I3}) t.push_back(flt(v));
  if (params.IndicesDefined) {
    t.push_back(flt(params.L));
    t.push_back(flt(params.F));
    t.push_back(flt(params.P));
  } else {
    // Three empty tokens hold the places of L, F and P, so that `shape` and what follows stay in
    // their columns.
    t.insert(t.end(), 3, missing());
  }
  t.push_back(params.shape ? text(ShapeName(*params.shape)) : missing());
  const ShapeParams shape = ShapeParameters(m.K1, m.K2, m.K3);
  for (const auto& v :
       {shape.k1_k2, shape.k2_k3, shape.k1_k3, shape.pj, shape.t, shape.u, shape.q, shape.e}) {
    t.push_back(dbl(v));
  }
  return t;
}

// The rows of one site without the site's position, which a streaming pass
// learns last: `text` with the byte offsets where the position goes.
struct SiteRows {
  // Offsets are stored instead of split strings, so a site of many samples remains one text. Two
  // CSV rows of 50 bytes give the offsets 0 and 50.
  std::string text;
  std::vector<std::size_t> at;
};

SiteRows RowsOfSite(const SiteIdentity& id, const SampleTable& table, ReportFormat format) {
  SiteRows rows;
  const bool json = format == ReportFormat::Json;
  // Samples are numbered from 1, and the same number is used for `table.At` and for the `sample`
  // column.
  for (int n = 1; n <= table.SampleCount(); ++n) {
    const Sample& sample = table.At(n);
    if (json) {
      const auto tokens = SampleTokens(
          id.numberText, n, sample, [](const std::string& t) { return JsonString(t); },
          [] { return std::string("null"); });
      // The offset is taken before the row's first comma. The opening brace and the "site" key are
      // not in the text; WriteSampleTable writes them together with the position.
      rows.at.push_back(rows.text.size());
      for (std::size_t i = 0; i < tokens.size(); ++i) {
        rows.text += ',' + JsonString(kSampleColumns[i + 1]) + ':' + tokens[i];
      }
      rows.text += '}';
    } else {
      const auto tokens = SampleTokens(
          id.numberText, n, sample, [](const std::string& t) { return CsvField(t); },
          [] { return std::string(); });
      rows.at.push_back(rows.text.size());
      for (const std::string& token : tokens) rows.text += ',' + token;
      rows.text += '\n';
    }
  }
  return rows;
}

// SiteText carries the rows in `before` and the offsets, as decimal words, in
// `after`.
SiteText Pack(SiteRows rows) {
  SiteText packed{std::move(rows.text), {}};
  // The blank after each number, the last included, is what the reader in WriteSampleTable
  // searches for. The offsets 0 and 50 become "0 50 ".
  for (std::size_t at : rows.at) packed.after += std::to_string(at) + ' ';
  return packed;
}

}  // namespace

std::vector<std::string> SampleColumns() {
  return {std::begin(kSampleColumns), std::end(kSampleColumns)};
}

void WriteSampleTable(const SiteSource& source, ReportFormat format, std::ostream& out,
                      const ChosenTables& chosen) {
  const bool json = format == ReportFormat::Json;
  // The header goes out with the first site, so that a file that cannot be
  // read leaves standard output empty.
  bool started = false;
  const auto start = [&] {
    if (started) return;
    started = true;
    if (json) {
      out << '[';
      return;
    }
    std::string header;
    for (const char* c : kSampleColumns) header += (header.empty() ? "" : ",") + std::string(c);
    out << header << '\n';
  };
  bool first = true;
  source.ForEachSite([&](const SiteIdentity& id,
                         const SampleTable& table) { return Pack(RowsOfSite(id, table, format)); },
                     [&](int position, const SiteText& own) {
                       start();
                       const auto choice = chosen.find(position);
                       // A chosen table is formatted again from its samples, with the identity
                       // asked of the source, because the text made in the pass describes the
                       // site's own table.
                       const SiteText packed = choice == chosen.end()
                                                   ? own
                                                   : Pack(RowsOfSite(source.Identity(position),
                                                                     choice->second, format));
                       const std::string site = std::to_string(position);
                       // Both views point into `packed`, which must therefore outlive the loop.
                       std::string_view text = packed.before;
                       std::string_view offsets = packed.after;
                       std::size_t done = 0;
                       // Copies the text up to each offset, then writes the position. With offsets
                       // 0 and 50 in 100 bytes, it writes the position, bytes 0 to 49, the
                       // position again, and after the loop the remaining 50. A site without
                       // samples has no offsets and writes nothing.
                       while (!offsets.empty()) {
                         const std::size_t blank = offsets.find(' ');
                         const std::size_t at = std::stoul(std::string(offsets.substr(0, blank)));
                         offsets.remove_prefix(blank + 1);
                         out << text.substr(done, at - done);
                         // `first` lives outside the callback, so the comma between objects is
                         // also right across sites and is not placed after a site that had no
                         // samples.
                         if (json) out << (first ? "\n" : ",\n") << "{\"site\":";
                         out << site;
                         done = at;
                         first = false;
                       }
                       out << text.substr(done);
                     });
  start();
  // Without any sample the array closes on the same line as its opening bracket, giving [].
  if (json) out << (first ? "]\n" : "\n]\n");
  out.flush();
}

void WriteSampleTable(const std::string& dataFile, ReportFormat format, std::ostream& out) {
  WriteSampleTable(CollectionSource(dataFile), format, out);
}

namespace {

// A value outside the three cases gets 0, as Geographic does.
int TiltCorrectionOf(CoordSystem system) {
  switch (system) {
    case CoordSystem::Specimen:
      return -1;
    case CoordSystem::Geographic:
      return 0;
    case CoordSystem::Tilt:
      return 100;
  }
  return 0;
}

// The MagIC rows of one site, and the count of samples left out, as decimal
// text in `after`.
SiteText MagicRowsOfSite(const SiteIdentity& id, const SampleTable& table, int tiltCorrection) {
  // A site without a name is identified by its number text.
  const std::string& site = id.name.empty() ? id.numberText : id.name;
  std::vector<MagicRow> rows;
  rows.reserve(table.samples.size());
  int leftOut = 0;
  for (const Sample& sample : table.samples) {
    // The stored tensor is preferred; the measurement is converted only when there is none.
    const SymTensor tensor = sample.tensor ? *sample.tensor : TensorFromMeasurement(sample.ani);
    const double trace = tensor.Trace();
    const double components[6] = {tensor.xx, tensor.yy, tensor.zz, tensor.xy, tensor.yz, tensor.xz};
    // The trace covers just the diagonal, so the loop below also tests the other components: a NaN
    // in `xy` would leave the trace finite. A zero or negative trace is refused as well.
    bool finite = std::isfinite(trace) && trace > 0;
    for (const double c : components) finite = finite && std::isfinite(c);
    if (!finite) {
      ++leftOut;
      continue;
    }
    const std::string label = WithoutLeadingBlanks(sample.SampleLabel);
    // Deselected samples are written too, with their selection passed along. The trace divided by
    // 3 is the mean of the diagonal components.
    rows.push_back({label, label, site, tensor, trace / 3, tiltCorrection, sample.Selected});
  }
  std::ostringstream text;
  WriteMagicRows(text, rows);
  // The count travels as text because SiteText holds strings; WriteMagicSampleTable reads it back
  // with std::stol.
  return {std::move(text).str(), std::to_string(leftOut)};
}

}  // namespace

void WriteMagicSampleTable(const SiteSource& source, CoordSystem system, std::ostream& out,
                           std::ostream& err, const ChosenTables& chosen) {
  const int tilt = TiltCorrectionOf(system);
  bool started = false;
  long leftOut = 0;
  const auto start = [&] {
    if (!started) WriteMagicHeader(out);
    started = true;
  };
  source.ForEachSite([&](const SiteIdentity& id,
                         const SampleTable& table) { return MagicRowsOfSite(id, table, tilt); },
                     [&](int position, const SiteText& own) {
                       start();
                       const auto choice = chosen.find(position);
                       const SiteText rows =
                           choice == chosen.end()
                               ? own
                               : MagicRowsOfSite(source.Identity(position), choice->second, tilt);
                       out << rows.before;
                       // Counts from the rows really written, so for a chosen site the count of
                       // the replacement table is used and not that of the site's own.
                       leftOut += std::stol(rows.after);
                     });
  start();
  out.flush();
  // The note goes to `err`, so `out` holds nothing but the table.
  if (leftOut > 0) {
    err << "tensavg: " << source.FileName() << ": " << leftOut
        << (leftOut == 1 ? " sample has" : " samples have")
        << " no tensor that can be formed: left out of the MagIC table\n";
  }
}

}  // namespace tensavg
