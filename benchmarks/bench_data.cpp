// The reading of a large collection: the first pass that builds the site
// index, the loading of one 200-sample site, and every site read in the one
// pass of the report (without the report's statistics), with ASCII names and
// with Latin-1 names, which are decoded to UTF-8 as they are read; the number
// conversion, a plain ANI line taken at once, and the census between sites at
// each width of the line sweep.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "data/census_sweep.h"
#include "data/collection_source.h"
#include "data/number_text.h"
#include "data/plain_record.h"
#include "data/site_loader.h"
#include "data/site_scan.h"

namespace tensavg {
namespace {

constexpr int kSites = 960;
constexpr int kSamples = 200;

// A collection shaped like the generated ones: CR LF line ends, a group
// record every ten samples, an AMO and an ANI record per sample, whose sample
// names begin with `name`.
class LargeCollection {
 public:
  explicit LargeCollection(const std::string& name = "B") {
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
                      "AMO,%s%d,10.14,2.51,S,M,4.6,2.1,XXX,%d.6,50.3\r\n"
                      "ANI,B%d-%d,68.0,58.0,2039.67,342.5,-2.8,1867.03,254.2,31.9,1798.43\r\n",
                      name.c_str(), n, n % 360, n, n);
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

// The first pass of --report and --strict, which checks every ANI value too.
void BM_BuildSiteIndexCheckingNumbers(benchmark::State& state) {
  const LargeCollection file;
  for (auto _ : state) benchmark::DoNotOptimize(BuildSiteIndex(file.Path(), true));
  state.SetBytesProcessed(state.iterations() * file.Bytes());
}
BENCHMARK(BM_BuildSiteIndexCheckingNumbers)->Unit(benchmark::kMillisecond);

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

// A plain ANI line taken at once as the report's census takes it: the sweep
// that finds its commas and line end, then its nine numbers.
void BM_PlainAniLine(benchmark::State& state) {
  const std::string line =
      "ANI,B1-1,68.0,58.0,2039.67,342.5,-2.8,1867.03,254.2,31.9,1798.43\r\n"
      "AMO,B2,10.14,2.51,S,M,4.6,2.1,XXX,133.6,50.3\r\n";
  const char* const begin = line.data() + 4;  // after the type's comma
  const char* const end = line.data() + line.size();
  for (auto _ : state) {
    const LineSweep swept = SweepLine<true>(begin, end);
    benchmark::DoNotOptimize(ReadAniNumbers(swept.commaAt, swept.lineEnd, end));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainAniLine);

// Many different ANI lines, as a file has them (signs, lengths and the place
// of the line end vary from line to line, so branches are not learnt), each
// swept and its numbers read: argument 0 the narrow forms, 1 the 256-bit
// ones, 2 the 512-bit ones.
void BM_PlainAniLines(benchmark::State& state) {
  const auto width = static_cast<PlainLineWidth>(state.range(0));
  if ((width == PlainLineWidth::kWide && !HasWideVectors()) ||
      (width == PlainLineWidth::kWidest && !HasWidestVectors())) {
    state.SkipWithError("no vectors of this width on this processor");
    return;
  }
  std::mt19937 random(5);
  const auto decimal = [&](int whole, int digits) {
    std::string text = std::to_string(static_cast<int>(random() % whole)) + ".";
    for (int k = 0; k < digits; ++k) text += static_cast<char>('0' + random() % 10);
    return (random() % 4 == 0 ? "-" : "") + text;
  };
  std::string lines;
  std::vector<std::size_t> starts;
  for (int n = 0; n < 4096; ++n) {
    starts.push_back(lines.size() + 3);  // the type's comma, where the sweep begins
    lines += "ANI,B" + std::to_string(random() % 300) + "-" + std::to_string(n % 200);
    for (int k = 0; k < 3; ++k) {
      lines += "," + decimal(360, 1) + "," + decimal(90, 1) + "," + decimal(3000, 2);
    }
    lines += "\r\n";
  }
  lines += std::string(64, ' ');
  const char* const end = lines.data() + lines.size();
  for (auto _ : state) {
    for (const std::size_t start : starts) {
      const char* const begin = lines.data() + start;
      LineSweep swept;
      AniValues values;
      SweepLineAt(width, begin, end, swept);
      ReadAniNumbersAt(width, &swept.commaAt[1], swept.lineEnd, end, values);
      benchmark::DoNotOptimize(values);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(starts.size()));
}
BENCHMARK(BM_PlainAniLines)->Arg(0)->Arg(1)->Arg(2);

void BM_EverySiteInOnePass(benchmark::State& state) {
  // Argument 1: every sample's name holds a Latin-1 letter.
  const LargeCollection file(state.range(0) ? "\xC9" : "B");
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
BENCHMARK(BM_EverySiteInOnePass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first pass's census of the records between sites, one thread, over the
// file's bytes in memory: argument 0 the 16-byte sweep, 1 the 32-byte one,
// 2 the 64-byte one.
void BM_CensusBetweenSites(benchmark::State& state) {
  const auto width = static_cast<PlainLineWidth>(state.range(0));
  if (width > WidestLineForms()) {
    state.SkipWithError("the processor has no such vectors");
    return;
  }
  const LargeCollection file;
  std::ifstream in(file.Path(), std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  for (auto _ : state) {
    FieldReader reader(bytes, 0, 1, nullptr);
    RecordCensus census;
    for (;;) {
      SkipToSiteOrCollection(reader, std::numeric_limits<std::int64_t>::max(), &census, false,
                             width);
      if (reader.AtEndOfFile()) break;
      reader.ReadFieldHead();
      reader.SkipRestOfLine();
    }
    benchmark::DoNotOptimize(census.sample.count);
  }
  state.SetBytesProcessed(state.iterations() * file.Bytes());
}
BENCHMARK(BM_CensusBetweenSites)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tensavg
