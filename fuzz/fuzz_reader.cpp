// Arbitrary bytes as a data file, through the collection reader alone and on
// one thread, so that a run takes well under a millisecond: every site from
// the one pass over the file and from loading each site by itself, which must
// give the same samples bit for bit; a difference aborts. The pass also forms
// each site's report row, so the statistics see every odd value the reader
// lets through.
//
// One input in eight is also read in pieces of 1 to 97 bytes (the index and
// the pass), still on one thread; the others are read as one piece, since
// small pieces cost most of a run (fuzz_datafile reads every input in pieces
// on several threads). The piece size and the row format come from the
// input's size, so the corpus needs no header and is shared with
// fuzz_datafile.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/report.h"
#include "data/collection_source.h"
#include "data/number_text.h"
#include "data/site_scan.h"
#include "memory_file.h"
#include "site/uncertainty.h"

namespace {

using tensavg::SiteIdentity;
using tensavg::SiteText;

struct Row {
  int position;
  SiteText text;
  bool operator==(const Row& other) const {
    return position == other.position && text.before == other.text.before &&
           text.after == other.text.after;
  }
};

void AppendBits(std::string& out, float v) {
  char bytes[sizeof v];
  std::memcpy(bytes, &v, sizeof v);
  out.append(bytes, sizeof v);
}

void AppendBits(std::string& out, double v) {
  char bytes[sizeof v];
  std::memcpy(bytes, &v, sizeof v);
  out.append(bytes, sizeof v);
}

// Every field of the site and its samples, exactly.
std::string Digest(const SiteIdentity& site, const tensavg::SampleTable& table) {
  std::string out = site.numberText + '\0' + site.name + '\0';
  AppendBits(out, site.number);
  for (const tensavg::Sample& s : table.samples) {
    out += s.SampleLabel + '\0' + s.Name + '\0' + (s.Selected ? 'y' : 'n');
    const tensavg::Measurement& m = s.ani;
    for (float v : {s.GroupNumber, s.Orient1, s.Orient2, m.D1, m.I1, m.K1, m.D2, m.I2, m.K2, m.D3,
                    m.I3, m.K3})
      AppendBits(out, v);
    out += s.tensor ? 't' : '-';
    if (s.tensor) {
      const tensavg::SymTensor& t = *s.tensor;
      for (double v : {t.xx, t.yy, t.zz, t.xy, t.yz, t.xz}) AppendBits(out, v);
    }
  }
  return out;
}

bool SameIndex(const tensavg::SiteIndex& a, const tensavg::SiteIndex& b) {
  if (a.CollectionName != b.CollectionName || a.SiteCount() != b.SiteCount()) return false;
  for (int k = 1; k <= a.SiteCount(); ++k) {
    const tensavg::SiteEntry x = a.Entry(k), y = b.Entry(k);
    if (x.SiteLine != y.SiteLine || x.BodyOffset != y.BodyOffset ||
        tensavg::NumberText(x.SiteNumber) != tensavg::NumberText(y.SiteNumber))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tensavg::fuzzing::MemoryFile input("tensavg-fuzz-data");
  input.Hold(data, size);
  const std::string& file = input.Path();
  const bool inPieces = size % 8 == 0;
  const std::int64_t piece =
      inPieces ? 1 + static_cast<std::int64_t>(size % 97) : tensavg::PassPieces{}.pieceBytes;
  const tensavg::ReportFormat format =
      size % 2 == 0 ? tensavg::ReportFormat::Csv : tensavg::ReportFormat::Json;

  const tensavg::CollectionSource source(file, tensavg::PassPieces{piece, 1});
  if (inPieces && !SameIndex(source.Index(), tensavg::BuildSiteIndexInPieces(file, piece, 1)))
    std::abort();

  static const tensavg::CurveSteps steps;
  const auto summarise = [](const SiteIdentity& site, const tensavg::SampleTable& table) {
    return SiteText{Digest(site, table), {}};
  };
  const auto summariseWithRow = [&](const SiteIdentity& site, const tensavg::SampleTable& table) {
    const tensavg::SiteSummary s = tensavg::SummariseSite(0, site.numberText, table, steps);
    const SiteText row =
        format == tensavg::ReportFormat::Csv ? tensavg::CsvRowText(s) : tensavg::JsonObjectText(s);
    return SiteText{Digest(site, table), row.before + row.after};
  };
  std::vector<Row> inPass, oneByOne;
  source.ForEachSite(summariseWithRow, [&](int position, const SiteText& text) {
    inPass.push_back({position, {text.before, {}}});
  });
  // The base class's way: each site loaded by itself, in turn.
  source.SiteSource::ForEachSite(summarise, [&](int position, const SiteText& text) {
    oneByOne.push_back({position, text});
  });
  if (inPass != oneByOne) std::abort();
  return 0;
}
