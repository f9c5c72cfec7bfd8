// The reading of a large collection: the first pass that builds the site
// index, the loading of one 200-sample site, and every site read in the one
// pass of the report (without the report's statistics).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "data/collection_source.h"
#include "data/number_text.h"
#include "data/site_loader.h"
#include "data/site_scan.h"

namespace tensavg {
namespace {

constexpr int kSites = 960;
constexpr int kSamples = 200;

// A collection shaped like the generated ones: CR LF line ends, a group
// record every ten samples, an AMO and an ANI record per sample.
class LargeCollection {
 public:
  LargeCollection() {
    path_ = std::filesystem::temp_directory_path() /
            ("tensavg_bench_data_" + std::to_string(::getpid()) + ".dat");
    std::ofstream out(path_, std::ios::binary);
    out << "COL,\"Colecao de teste, grande\"\r\n";
    char line[160];
    for (int site = 1; site <= kSites; ++site) {
      out << "SIT," << site << ",Ponto " << site << "\r\n";
      for (int n = 1; n <= kSamples; ++n) {
        if (n % 10 == 1) out << "CIL," << n / 10 + 1 << ",Grupo\r\n";
        std::snprintf(line, sizeof line,
                      "AMO,B%d,10.14,2.51,S,M,4.6,2.1,XXX,%d.6,50.3\r\n"
                      "ANI,B%d-%d,68.0,58.0,2039.67,342.5,-2.8,1867.03,254.2,31.9,1798.43\r\n",
                      n, n % 360, n, n);
        out << line;
      }
    }
  }
  ~LargeCollection() { std::filesystem::remove(path_); }
  std::string Path() const { return path_.string(); }
  std::int64_t Bytes() const {
    return static_cast<std::int64_t>(std::filesystem::file_size(path_));
  }

 private:
  std::filesystem::path path_;
};

void BM_BuildSiteIndex(benchmark::State& state) {
  const LargeCollection file;
  for (auto _ : state) benchmark::DoNotOptimize(BuildSiteIndex(file.Path()));
  state.SetBytesProcessed(state.iterations() * file.Bytes());
}
BENCHMARK(BM_BuildSiteIndex)->Unit(benchmark::kMillisecond);

void BM_LoadLastSite(benchmark::State& state) {
  const LargeCollection file;
  const SiteIndex index = BuildSiteIndex(file.Path());
  for (auto _ : state) benchmark::DoNotOptimize(LoadSite(file.Path(), index, kSites));
}
BENCHMARK(BM_LoadLastSite)->Unit(benchmark::kMicrosecond);

// The conversion of number fields as the data files have them: the short
// decimals of the ANI and AMO records, with a few exponent forms among them.
void BM_ParseNumber(benchmark::State& state) {
  const std::string_view texts[] = {"68.0",    "58.0",    "2039.67",  "342.5",   "-2.8",
                                    "1867.03", "254.2",   "31.9",     "1798.43", "10.14",
                                    "2.51",    "4.6",     "2.1",      "133.6",   "50.3",
                                    "1.5E-3",  "2.25D+2", "0.000127", "12",      "-0.75"};
  for (auto _ : state) {
    for (std::string_view text : texts) benchmark::DoNotOptimize(ParseNumber(text));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(texts)));
}
BENCHMARK(BM_ParseNumber);

void BM_EverySiteInOnePass(benchmark::State& state) {
  const LargeCollection file;
  const CollectionSource source(file.Path());
  for (auto _ : state) {
    int samples = 0;
    source.ForEachSite(
        [](const SiteIdentity& id, const SampleTable& table) {
          return SiteText{id.numberText, std::to_string(table.SampleCount())};
        },
        [&](int, const SiteText& text) { samples += std::stoi(text.after); });
    benchmark::DoNotOptimize(samples);
  }
  state.SetBytesProcessed(state.iterations() * file.Bytes());
}
BENCHMARK(BM_EverySiteInOnePass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tensavg
