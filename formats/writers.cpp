/*
 * Formats specimens as text straight into a caller's stream, as tab-separated MagIC rows ending in
 * LF or comma-separated collection records ending in CR LF. The whole-table functions just call
 * the step functions in order, so a caller using the steps must write the header or COL record
 * first, once. Stream errors are not checked here, so that is left to the caller.
 */
#include "formats/writers.h"

#include <cassert>
#include <cstdio>

namespace tensavg {

namespace {

// At 10 digits the longest result, such as -1.234567891e-308, has 17 characters, well within the
// buffer.
std::string Number(double value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// One blank replaces each such character, so a name cannot add a column or a row.
std::string CellText(const std::string& name) {
  std::string cell = name;
  for (char& c : cell) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return cell;
}

std::string QuotedField(const std::string& name) {
  std::string field = "\"";
  for (const char c : name) field += c == '"' ? '\'' : (c == '\r' || c == '\n') ? ' ' : c;
  return field + "\"";
}

}  // namespace

void WriteMagicHeader(std::ostream& out) {
  out << "tab\tspecimens\n"
         "specimen\tsample\tsite\taniso_s\taniso_s_mean\taniso_tilt_correction\taniso_type\t"
         "result_quality\n";
}

void WriteMagicRows(std::ostream& out, const std::vector<MagicRow>& rows) {
  constexpr int kDigits = 10;
  for (const MagicRow& row : rows) {
    // Must be positive, since it divides every component; the assert is absent from NDEBUG builds.
    const double trace = row.tensor.Trace();
    assert(trace > 0);
    const SymTensor& s = row.tensor;
    out << CellText(row.specimen) << '\t' << CellText(row.sample) << '\t' << CellText(row.site)
        << '\t';
    // The order is fixed, with yz before xz. A diagonal of 2, 1, 1 has trace 4 and gives
    // 0.5:0.25:0.25:0:0:0.
    const double components[6] = {s.xx, s.yy, s.zz, s.xy, s.yz, s.xz};
    for (int i = 0; i < 6; ++i) out << (i ? ":" : "") << Number(components[i] / trace, kDigits);
    out << '\t' << Number(row.mean, kDigits) << '\t' << row.tiltCorrection << "\tAMS\t"
        << (row.good ? 'g' : 'b') << '\n';
  }
}

void WriteMagicSpecimens(std::ostream& out, const std::vector<MagicRow>& rows) {
  WriteMagicHeader(out);
  WriteMagicRows(out, rows);
}

void WriteCollectionStart(std::ostream& out, const std::string& collectionName) {
  out << "COL," << QuotedField(collectionName) << "\r\n";
}

void WriteCollectionSite(std::ostream& out, int number, const CollectionSite& site) {
  constexpr int kDigits = 7;
  out << "SIT," << number << ',' << QuotedField(site.name) << "\r\n";
  for (const CollectionSample& s : site.samples) {
    const std::string name = QuotedField(s.name);
    out << "AMO," << name << ",0,0,S,M,0,0,A," << Number(s.orient1, kDigits) << ','
        << Number(s.orient2, kDigits) << "\r\n";
    out << "ANI," << name;
    // Axis by axis: declination, inclination, then principal value.
    for (const double v : {s.D1, s.I1, s.K1, s.D2, s.I2, s.K2, s.D3, s.I3, s.K3}) {
      out << ',' << Number(v, kDigits);
    }
    out << "\r\n";
  }
}

void WriteCollection(std::ostream& out, const std::string& collectionName,
                     const std::vector<CollectionSite>& sites) {
  WriteCollectionStart(out, collectionName);
  for (std::size_t k = 0; k < sites.size(); ++k) {
    WriteCollectionSite(out, static_cast<int>(k) + 1, sites[k]);
  }
}

}  // namespace tensavg
