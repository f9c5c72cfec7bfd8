// Arbitrary bytes as a data file, through the whole program on the off-screen
// display: the site index, every site's loading, the full redraw with panels
// and net, a short key sequence taken from the input, and the report. The
// index and the report are also read in pieces of a few bytes on several
// threads, and must come out exactly as read whole; a difference aborts.
//
// Input layout: byte 0 gives the number of keys (0 to 15), the next bytes
// choose the keys, the rest is the data file. The data file, the means file
// and the work file live in memory, so nothing depends on the working
// directory or is left behind. fuzz_reader is the fast target for long
// campaigns.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/report.h"
#include "data/file_error.h"
#include "data/number_text.h"
#include "data/site_loader.h"
#include "data/site_scan.h"
#include "memory_file.h"
#include "platform/keys.h"
#include "platform/offscreen_host.h"

namespace {

const std::array<std::string, 20> kKeys = {tensavg::ExtendedKey(tensavg::kScanHome),
                                           tensavg::ExtendedKey(tensavg::kScanEnd),
                                           tensavg::ExtendedKey(tensavg::kScanLeft),
                                           tensavg::ExtendedKey(tensavg::kScanRight),
                                           tensavg::ExtendedKey(tensavg::kScanPgUp),
                                           tensavg::ExtendedKey(tensavg::kScanPgDn),
                                           tensavg::ExtendedKey(tensavg::kScanUp),
                                           tensavg::ExtendedKey(tensavg::kScanDown),
                                           "\r",
                                           "l",
                                           "L",
                                           "n",
                                           "N",
                                           "g",
                                           "x",
                                           "\x1b",
                                           tensavg::ExtendedKey(tensavg::kScanF1),
                                           tensavg::ExtendedKey(tensavg::kScanDown),
                                           "\r",
                                           "F"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tensavg::fuzzing::MemoryFile input("tensavg-fuzz-data");
  static tensavg::fuzzing::MemoryFile means("tensavg-fuzz-means");
  static tensavg::fuzzing::MemoryFile work("tensavg-fuzz-work");
  std::vector<std::string> keys;
  std::size_t pos = 0;
  if (size > 0) {
    const std::size_t count = data[0] % 16;
    pos = 1;
    for (; keys.size() < count && pos < size; ++pos)
      keys.push_back(kKeys[data[pos] % kKeys.size()]);
  }
  input.Hold(data + pos, size - pos);
  means.Empty();
  const std::string& file = input.Path();

  // Every site, loaded directly (bounded so one input cannot take long).
  const tensavg::SiteIndex index = tensavg::BuildSiteIndex(file);
  const std::int64_t piece = 1 + static_cast<std::int64_t>(size % 97);
  const tensavg::SiteIndex inPieces = tensavg::BuildSiteIndexInPieces(file, piece, 3);
  bool same =
      inPieces.CollectionName == index.CollectionName && inPieces.SiteCount() == index.SiteCount();
  for (int k = 1; same && k <= index.SiteCount(); ++k) {
    const tensavg::SiteEntry a = index.Entry(k), b = inPieces.Entry(k);
    same = a.SiteLine == b.SiteLine && a.BodyOffset == b.BodyOffset &&
           tensavg::NumberText(a.SiteNumber) == tensavg::NumberText(b.SiteNumber);
  }
  if (!same) std::abort();
  for (int k = 0; k <= index.SiteCount() && k <= 64; ++k) {
    (void)tensavg::LoadSite(file, index, k);
  }

  // The program itself: first site drawn in full, then the keys.
  {
    tensavg::OffscreenHost host(keys);
    tensavg::Display display(host);
    tensavg::Session session;
    session.dataFile = file;
    session.work.meansPath = means.Path();
    session.work.workFile = work.Path();
    std::ostringstream err;
    (void)tensavg::RunSession(session, display, err);
  }

  std::ostringstream report;
  tensavg::WriteReport(file, tensavg::ReportFormat::Csv, report);
  std::ostringstream reportInPieces;
  tensavg::WriteReportInPieces(file, tensavg::ReportFormat::Csv, reportInPieces, piece, 3);
  if (reportInPieces.str() != report.str()) std::abort();
  std::ostringstream json;
  tensavg::WriteReport(file, tensavg::ReportFormat::Json, json);
  return 0;
}
