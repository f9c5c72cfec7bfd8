// `--report` on each of the field's formats against the collection file of
// the same specimens: opening the file (reading and grouping every specimen,
// or the collection's first pass) and writing every site's row. The files are
// written once by genformats, 50 sites of 200 specimens (about 1 to 3 MB).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "app/report.h"
#include "formats/open_source.h"

namespace tensavg {
namespace {

const std::string& Generated(const std::string& format) {
  static std::map<std::string, std::string> files;
  auto [entry, fresh] = files.try_emplace(format);
  if (fresh) {
    entry->second =
        (std::filesystem::temp_directory_path() / ("tensavg-bench-formats." + format)).string();
    const std::string command = std::string(TENSAVG_GENFORMATS) + " --format " + format +
                                " --sites 50 --specimens 200 --seed 3 --out " + entry->second;
    if (std::system(command.c_str()) != 0) std::abort();
  }
  return entry->second;
}

void BM_ReportOfFormat(benchmark::State& state, const std::string& format) {
  SourceRequest request;
  request.path = Generated(format);
  request.sitePattern = format == "collection" ? "" : "^(S\\d+)-";
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(request.path));
  for (auto _ : state) {
    const OpenedSource opened = OpenSiteSource(request);
    std::ostringstream out;
    WriteReport(*opened.source, ReportFormat::Csv, out);
    benchmark::DoNotOptimize(out.str().size());
  }
}
// Opening alone: for the formats, reading, grouping and every sample's
// eigen decomposition; for the collection, its first pass.
void BM_OpenFormat(benchmark::State& state, const std::string& format) {
  SourceRequest request;
  request.path = Generated(format);
  request.sitePattern = format == "collection" ? "" : "^(S\\d+)-";
  for (auto _ : state) {
    const OpenedSource opened = OpenSiteSource(request);
    benchmark::DoNotOptimize(opened.source->SiteCount());
  }
}
BENCHMARK_CAPTURE(BM_OpenFormat, collection, std::string("collection"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenFormat, magic, std::string("magic"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenFormat, asc, std::string("asc"))->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_ReportOfFormat, collection, std::string("collection"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReportOfFormat, magic, std::string("magic"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReportOfFormat, asc, std::string("asc"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReportOfFormat, k15, std::string("k15"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReportOfFormat, s, std::string("s"))->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tensavg
