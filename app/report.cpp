#include "app/report.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "data/file_error.h"
#include "platform/output_file.h"
#include "platform/text/utf8.h"
#include "site/site_result.h"

namespace tensavg {
namespace {

constexpr const char* kColumns[] = {
    "site", "site_number", "samples",  "selected", "kmean",    "kmax",     "dec_max", "inc_max",
    "kint", "dec_int",     "inc_int",  "kmin",     "dec_min",  "inc_min",  "L",       "F",
    "P",    "shape",       "cone_min", "cone_max", "band_min", "band_max", "excluded"};

std::optional<float> Finite(float v) {
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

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

std::string WithoutLeadingBlanks(const std::string& label) {
  const auto first = label.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : label.substr(first);
}

// The values of one row in column order, each as a CSV or JSON token.
template <typename Number, typename Text, typename Missing>
std::vector<std::string> RowTokens(const SiteSummary& s, Number number, Text text,
                                   Missing missing) {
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

std::string FloatText(float v) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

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
                          const CurveSteps& steps) {
  const SiteResult result = ComputeSiteResult(table, steps);
  SiteSummary s;
  s.site = site;
  s.siteNumber = std::move(siteNumber);
  s.samples = result.sampleCount;
  s.selected = result.EnteredCount();
  for (const LeftOutSample& left : result.leftOut) {
    s.excluded.push_back(WithoutLeadingBlanks(table.At(left.sample).SampleLabel));
  }
  if (!result.mean.Valid()) return s;

  const SiteMean& mean = result.mean;
  s.kmean = Finite(mean.Kmean);
  for (int k = 0; k < 3; ++k) {
    s.shown[k] = Finite(mean.Shown[k]);
    s.dec[k] = Finite(mean.axes[k].D);
    s.inc[k] = Finite(mean.axes[k].I);
  }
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

std::string CsvHeader() {
  std::string h;
  for (const char* c : kColumns) {
    if (!h.empty()) h += ',';
    h += c;
  }
  return h + '\n';
}

std::string CsvRow(const SiteSummary& s) {
  const RowText row = CsvRowText(s);
  return row.before + std::to_string(s.site) + row.after;
}

// The site's position is the first token of a row.
RowText CsvRowText(const SiteSummary& s) {
  const auto tokens = RowTokens(
      s, [](float v) { return FloatText(v); }, [](const std::string& t) { return CsvField(t); },
      [] { return std::string(); });
  std::string excluded;
  for (const auto& label : s.excluded) {
    if (&label != &s.excluded.front()) excluded += ';';
    excluded += label;
  }
  RowText row;
  for (std::size_t i = 1; i < tokens.size(); ++i) row.after += ',' + tokens[i];
  row.after += ',' + CsvField(excluded) + '\n';
  return row;
}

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
  object.after += "]}";
  return object;
}

std::string MeanRow(const SiteIdentity& site, const SampleTable& table) {
  return CsvRow(SummariseSite(site.position, site.numberText, table));
}

std::string AppendMeanRows(const std::string& meansFile, std::string_view rows) {
  return AppendWhole(meansFile, OutputKind::Means, rows, CsvHeader());
}

std::string AppendMeanRow(const std::string& meansFile, const SiteIdentity& site,
                          const SampleTable& table) {
  return AppendMeanRows(meansFile, MeanRow(site, table));
}

}  // namespace tensavg
