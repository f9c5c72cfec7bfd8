// Cost of a site's figure and of the live view's panel, through the same
// FigureMaker the program uses (the module opened once, before timing). The
// goals: one 200-sample site's PNG within 50 ms; the SVGs of a 960-site
// collection of 200-sample sites within 10 s on every core, i.e. the
// all-cores time per site below 10.4 ms; the panel's redraw within a frame
// (16 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "figure/figure.h"
#include "figure_sites.h"

namespace {

using namespace tensavg;
namespace fs = std::filesystem;

fs::path Folder() {
  const fs::path folder = fs::temp_directory_path() / "tensavg-bench-figure";
  fs::create_directories(folder);
  return folder;
}

void Figure(benchmark::State& state, FigureFormat format) {
  FigureMaker maker({TENSAVG_FIGURE_MODULE_DIR});
  const FigureData site = testing::MadeUpSite(static_cast<int>(state.range(0)));
  const fs::path file = Folder() / FigureFileName(state.thread_index() + 1, site.site, format);
  // Opens the module and fontconfig's font cache outside the timing.
  if (const std::string error = maker.Write(site, file, format); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    const std::string error = maker.Write(site, file, format);
    benchmark::DoNotOptimize(error.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FigureSvg(benchmark::State& state) {
  Figure(state, FigureFormat::kSvg);
}
void BM_FigurePdf(benchmark::State& state) {
  Figure(state, FigureFormat::kPdf);
}
void BM_FigurePng(benchmark::State& state) {
  Figure(state, FigureFormat::kPng);
}

BENCHMARK(BM_FigureSvg)->Arg(2)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FigurePdf)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FigurePng)->Arg(2)->Arg(200)->Unit(benchmark::kMillisecond);
// One site per thread at a time on every core, as a collection's figures are
// made: real time per iteration divided by the threads is the time per site.
BENCHMARK(BM_FigureSvg)
    ->Arg(200)
    ->Threads(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_Panel(benchmark::State& state) {
  FigureMaker maker({TENSAVG_FIGURE_MODULE_DIR});
  const FigureData site = testing::MadeUpSite(static_cast<int>(state.range(0)));
  PanelStatistics stats;
  stats.hext = FigureHextTests{};
  std::vector<std::uint8_t> rgb;
  if (const std::string error = maker.DrawPanel(site, stats, rgb); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    const std::string error = maker.DrawPanel(site, stats, rgb);
    benchmark::DoNotOptimize(rgb.data());
  }
}
BENCHMARK(BM_Panel)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
