/*
 * Computes the mean of a site's samples, turns it into one row of CSV or JSON text, and appends
 * such rows to a means file. SummariseSite copies the finite results into a SiteSummary, RowTokens
 * and TailTokens turn that into tokens in column order, and CsvRowText and JsonObjectText join the
 * tokens around a gap left for the site's position. The column names are kept apart from the code
 * that pushes the values, so a new column must go at the same place in both. CheckMeansHeader is a
 * separate call from the append.
 */
#include "app/report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "data/file_error.h"
#include "platform/fd_read.h"
#include "platform/output_file.h"
#include "platform/text/utf8.h"
#include "site/site_result.h"

namespace tensavg {
namespace {

// RowTokens pushes 22 tokens in this order, and JsonObjectText pairs them with these names by
// index. The 23rd name, `excluded`, has no token there because both row writers build that list
// themselves.
constexpr const char* kColumns[] = {
    "site", "site_number", "samples",  "selected", "kmean",    "kmax",     "dec_max", "inc_max",
    "kint", "dec_int",     "inc_int",  "kmin",     "dec_min",  "inc_min",  "L",       "F",
    "P",    "shape",       "cone_min", "cone_max", "band_min", "band_max", "excluded"};

const char* NormalisationName(Normalisation rule) {
  return rule == Normalisation::Trace ? "trace" : "k1";
}

// The tokens of the columns after `excluded`, missing() where undefined.
template <typename Text, typename Missing>
std::vector<std::string> TailTokens(const SiteSummary& s, Text text, Missing missing) {
  // With statistics on, this gives 42 tokens whatever is missing: 8 of shape, 10 of hext and 3
  // times 8 of bootstrap. That count and order must match StatsColumns, or values end up under the
  // wrong names.
  std::vector<std::string> t;
  if (s.normalisationColumn) t.push_back(text(NormalisationName(s.rule)));
  if (!s.statsColumns) return t;
  auto value = [&](const std::optional<double>& v) {
    return v && std::isfinite(*v) ? StatText(*v) : missing();
  };
  // A site without statistics still goes through the loop below with a default ShapeParams, so its
  // eight columns keep their places.
  const SiteStats* st = s.stats ? &*s.stats : nullptr;
  const ShapeParams shape = st ? st->shape : ShapeParams{};
  for (const auto& v :
       {shape.k1_k2, shape.k2_k3, shape.k1_k3, shape.pj, shape.t, shape.u, shape.q, shape.e}) {
    t.push_back(value(v));
  }
  const HextStats* h = st && st->hext ? &*st->hext : nullptr;
  if (h) {
    t.push_back(std::to_string(h->nf));
    // Each double becomes an optional on the way into `value`, so a NaN or infinity comes out as a
    // missing token.
    for (double v : {h->sigma, h->f, h->fCrit, h->f12, h->f23, h->f12Crit, h->e12, h->e13, h->e23})
      t.push_back(value(v));
  } else {
    // Ten stands for `nf` and the nine doubles of the other branch; the two must change together.
    t.insert(t.end(), 10, missing());
  }
  const BootstrapResult* b = st && st->bootstrap ? &*st->bootstrap : nullptr;
  for (int k = 0; k < 3; ++k) {
    if (!b) {
      t.insert(t.end(), 8, missing());
      continue;
    }
    const BootstrapAxis& a = b->axis[k];
    for (double v : {a.ellipse.zeta, a.ellipse.zetaDir.D, a.ellipse.zetaDir.I, a.ellipse.eta,
                     a.ellipse.etaDir.D, a.ellipse.etaDir.I, a.kLo, a.kHi}) {
      t.push_back(value(v));
    }
  }
  return t;
}

// The names of the columns after `excluded`.
std::vector<std::string> TailColumns(bool normalisationColumn, bool statsColumns) {
  std::vector<std::string> c;
  if (normalisationColumn) c.push_back("normalisation");
  if (statsColumns) {
    for (std::string& name : StatsColumns()) c.push_back(std::move(name));
  }
  return c;
}

// The header and the summary both ask this function, so they agree on whether the column exists.
// With statistics on, the column appears even under the K1 rule.
bool WantsNormalisationColumn(const SiteSettings& settings) {
  return settings.stats || settings.rule != Normalisation::K1;
}

std::optional<float> Finite(float v) {
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// The values of one row in column order, each as a CSV or JSON token.
template <typename Number, typename Text, typename Missing>
std::vector<std::string> RowTokens(const SiteSummary& s, Number number, Text text,
                                   Missing missing) {
  // There is no test for finiteness here: SummariseSite has already passed the floats through
  // Finite, and a summary filled in another way must do the same to keep "nan" out of the rows.
  auto value = [&](const std::optional<float>& v) { return v ? number(*v) : missing(); };
  std::vector<std::string> t;
  t.reserve(std::size(kColumns));
  t.push_back(std::to_string(s.site));
  t.push_back(s.siteNumber.empty() ? missing() : text(s.siteNumber));
  t.push_back(std::to_string(s.samples));
  t.push_back(std::to_string(s.selected));
  t.push_back(value(s.kmean));
  for (int k = 0; k < 3; ++k) {
    t.push_back(value(s.shown[k]));
    t.push_back(value(s.dec[k]));
    t.push_back(value(s.inc[k]));
  }
  t.push_back(value(s.L));
  t.push_back(value(s.F));
  t.push_back(value(s.P));
  t.push_back(s.shape ? text(ShapeName(*s.shape)) : missing());
  t.push_back(value(s.coneMin));
  t.push_back(value(s.coneMax));
  t.push_back(value(s.bandMin));
  t.push_back(value(s.bandMax));
  return t;
}

void AppendEscapedByte(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

}  // namespace

const char* ShapeName(FabricShape shape) {
  switch (shape) {
    case FabricShape::Prolate:
      return "prolate";
    case FabricShape::Oblate:
      return "oblate";
    case FabricShape::Neutral:
      return "neutral";
  }
  return "";
}

// Strips spaces but not tabs. A label of nothing but spaces becomes empty.
std::string WithoutLeadingBlanks(const std::string& label) {
  const auto first = label.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : label.substr(first);
}

// The general format with precision 7 drops trailing zeros and changes to an exponent for large
// values: 1234567.8 gives 1234568, and 12345678 gives 1.234568e+07. std::to_chars writes no
// terminating zero, so the string is cut at `r.ptr`.
std::string StatText(double v) {
  char buffer[48];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 7);
  return std::string(buffer, r.ptr);
}

std::vector<std::string> StatsColumns() {
  std::vector<std::string> c = {"k1_k2",    "k2_k3",       "k1_k3",    "pj",       "t",
                                "u",        "q",           "e",        "hext_nf",  "hext_sigma",
                                "hext_f",   "hext_f_crit", "hext_f12", "hext_f23", "hext_f12_crit",
                                "hext_e12", "hext_e13",    "hext_e23"};
  // Adds 24 names, such as boot_max_zeta and boot_min_k_hi. The axis is the outer loop, as in
  // TailTokens.
  for (const char* axis : {"max", "int", "min"}) {
    for (const char* field :
         {"zeta", "zeta_dec", "zeta_inc", "eta", "eta_dec", "eta_inc", "k_lo", "k_hi"}) {
      c.push_back(std::string("boot_") + axis + '_' + field);
    }
  }
  return c;
}

std::string FloatText(float v) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

// Inside quotes a quote is doubled, so a"b becomes "a""b". Text without a special character is
// returned as it is.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string q = "\"";
  for (char c : text) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + '"';
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size();) {
    // The cast matters where char is signed: a byte from 0x80 up would be negative and be taken
    // for a control character below.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      AppendEscapedByte(out, c);
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (const std::size_t n = Utf8SequenceLength(text, i); n > 0) {
      // A valid sequence is copied whole and skipped in one step, so its later bytes are not
      // examined alone and mistaken for Latin-1.
      out.append(text, i, n);
      i += n;
    } else {
      // Not UTF-8: read as Latin-1, whose byte value is the code point.
      AppendEscapedByte(out, c);
      ++i;
    }
  }
  return out + '"';
}

SiteSummary SummariseSite(int site, std::string siteNumber, const SampleTable& table) {
  return SummariseSite(site, std::move(siteNumber), table, CurveSteps());
}

SiteSummary SummariseSite(int site, std::string siteNumber, const SampleTable& table,
                          const CurveSteps& steps, const SiteSettings& settings) {
  // The report draws nothing and shows no sample: the curves' ranges and the
  // counts alone.
  SiteResult result = ComputeSiteResult(table, steps, settings, site, CurveDetail::RangesOnly,
                                        SampleDetail::CountsOnly);
  SiteSummary s;
  s.rule = settings.rule;
  s.normalisationColumn = WantsNormalisationColumn(settings);
  s.statsColumns = settings.stats;
  // Moves the statistics out of `result`, so they must be read from `s` from here on.
  s.stats = std::move(result.stats);
  s.site = site;
  s.siteNumber = std::move(siteNumber);
  s.samples = result.sampleCount;
  s.selected = result.EnteredCount();
  for (const LeftOutSample& left : result.leftOut) {
    // `left.sample` is a sample number for `table.At`, which is turned into a label here so that
    // the summary does not depend on the table afterwards.
    s.excluded.push_back(WithoutLeadingBlanks(table.At(left.sample).SampleLabel));
  }
  // A site without a valid mean still has a row: its counts and excluded labels are set by now,
  // and the numbers below stay empty.
  if (!result.mean.Valid()) return s;

  const SiteMean& mean = result.mean;
  s.kmean = Finite(mean.Kmean);
  // Index 0 is the maximum, 1 the intermediate and 2 the minimum axis, the order in which
  // RowTokens writes them.
  for (int k = 0; k < 3; ++k) {
    s.shown[k] = Finite(mean.Shown[k]);
    s.dec[k] = Finite(mean.axes[k].D);
    s.inc[k] = Finite(mean.axes[k].I);
  }
  // L, F and P are copied on this flag and not on finiteness alone, so undefined indices leave
  // their columns empty.
  if (mean.IndicesDefined) {
    s.L = Finite(mean.L);
    s.F = Finite(mean.F);
    s.P = Finite(mean.P);
  }
  s.shape = mean.shape;
  const UncertaintyRange& range = result.uncertainty.range;
  s.coneMin = Finite(range.coneMin);
  s.coneMax = Finite(range.coneMax);
  s.bandMin = Finite(range.bandMin);
  s.bandMax = Finite(range.bandMax);
  return s;
}

// The settings alone decide the columns, so rows of one file need the same choice of statistics
// and normalisation rule.
std::string CsvHeader(const SiteSettings& settings) {
  std::string h;
  for (const char* c : kColumns) {
    if (!h.empty()) h += ',';
    h += c;
  }
  for (const std::string& c : TailColumns(WantsNormalisationColumn(settings), settings.stats)) {
    h += ',' + c;
  }
  return h + '\n';
}

std::string CsvRow(const SiteSummary& s) {
  const RowText row = CsvRowText(s);
  return row.before + std::to_string(s.site) + row.after;
}

// The site's position is the first token of a row.
RowText CsvRowText(const SiteSummary& s) {
  // The first token is the site's position. It is built but skipped by the loop below, which
  // starts at 1; the caller puts the position between `before`, empty for CSV, and `after`.
  const auto tokens = RowTokens(
      s, [](float v) { return FloatText(v); }, [](const std::string& t) { return CsvField(t); },
      [] { return std::string(); });
  std::string excluded;
  for (const auto& label : s.excluded) {
    // Comparing addresses finds the first element even when labels repeat or are empty: the labels
    // "" and "A2" give ";A2".
    if (&label != &s.excluded.front()) excluded += ';';
    excluded += label;
  }
  RowText row;
  for (std::size_t i = 1; i < tokens.size(); ++i) row.after += ',' + tokens[i];
  // The labels are quoted after joining, so a comma in one of them cannot split the list into two
  // fields.
  row.after += ',' + CsvField(excluded);
  for (const std::string& token : TailTokens(
           s, [](const std::string& t) { return CsvField(t); }, [] { return std::string(); })) {
    row.after += ',' + token;
  }
  row.after += '\n';
  return row;
}

// For site 3 the writer's output begins {"site":3,"site_number": because `before` ends at the
// colon and `after` starts with a comma. Missing values are null, so the object has the same keys
// whatever the site lacks.
RowText JsonObjectText(const SiteSummary& s) {
  const auto tokens = RowTokens(
      s, [](float v) { return FloatText(v); }, [](const std::string& t) { return JsonString(t); },
      [] { return std::string("null"); });
  RowText object;
  object.before = "{" + JsonString(kColumns[0]) + ':';
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    object.after += ',' + JsonString(kColumns[i]) + ':' + tokens[i];
  }
  object.after += ",\"excluded\":[";
  for (const auto& label : s.excluded) {
    if (&label != &s.excluded.front()) object.after += ',';
    object.after += JsonString(label);
  }
  object.after += ']';
  const auto names = TailColumns(s.normalisationColumn, s.statsColumns);
  const auto tail = TailTokens(
      s, [](const std::string& t) { return JsonString(t); }, [] { return std::string("null"); });
  // `names` is indexed by the tail's length, which holds because both lists are built from the
  // same two flags of the summary.
  for (std::size_t i = 0; i < tail.size(); ++i) {
    object.after += ',' + JsonString(names[i]) + ':' + tail[i];
  }
  object.after += '}';
  return object;
}

std::string MeanRow(const SiteIdentity& site, const SampleTable& table,
                    const SiteSettings& settings) {
  return CsvRow(SummariseSite(site.position, site.numberText, table, CurveSteps(), settings));
}

std::string AppendMeanRows(const std::string& meansFile, std::string_view rows,
                           const SiteSettings& settings) {
  return AppendWhole(meansFile, OutputKind::Means, rows, CsvHeader(settings));
}

void CheckMeansHeader(const std::string& meansFile, const SiteSettings& settings) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe, and
  // O_CLOEXEC keeps the descriptor from programs started by exec.
  const int fd = ::open(meansFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return;
    throw FileError("Cannot read the means file " + ShownName(meansFile) + ": " +
                    std::strerror(errno));
  }
  // Reading as many bytes as the header has is enough, since its line end is part of the
  // comparison: a file with an extra `normalisation` column has a comma where the line end is
  // expected, and is refused.
  const std::string expected = CsvHeader(settings);
  std::string head(expected.size(), '\0');
  const FdRead result = ReadUpTo(fd, head.data(), head.size());
  ::close(fd);
  // The error comes from the result and not from errno, which the close above may have changed.
  if (result.error != 0) {
    throw FileError("Cannot read the means file " + ShownName(meansFile) + ": " +
                    std::strerror(result.error));
  }
  // `head` keeps its full length after a short read, with zero bytes at the end, so a file holding
  // just part of the header does not match.
  if (result.got == 0 || head == expected) return;
  throw FileError("The means file " + ShownName(meansFile) +
                  " was begun with other columns (other options, or another version): its "
                  "first line is not the header these rows need; name a new file");
}

std::string AppendMeanRow(const std::string& meansFile, const SiteIdentity& site,
                          const SampleTable& table, const SiteSettings& settings) {
  return AppendMeanRows(meansFile, MeanRow(site, table, settings), settings);
}

}  // namespace tensavg
