// The figure runs of the program as a user meets them, the statistics
// included: the live view's redraw after a key (the site's result with
// Hext's statistics, and the bootstrap when it runs, then the panel), one
// 200-sample site's PNG, and --figures for the 960-site x 200-sample
// collection in SVG on every core. Goals: the redraw within a frame (16 ms),
// the PNG within 50 ms, the collection within 10 s.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/figure_files.h"
#include "app/wide_view.h"
#include "data/collection_source.h"

namespace {

using namespace tensavg;
namespace fs = std::filesystem;

// The generated collection, made once per run of the benchmark.
const std::string& Collection() {
  static const std::string file = [] {
    const fs::path folder = fs::temp_directory_path() / "tensavg-bench-figure-runs";
    fs::create_directories(folder);
    const std::string path = (folder / "big.dat").string();
    const std::string command =
        std::string(TENSAVG_GENERATOR) + " --sites 960 --samples 200 --seed 1 --out '" + path + "'";
    if (std::system(command.c_str()) != 0) return std::string();
    return path;
  }();
  return file;
}

fs::path Output(const std::string& name) {
  return fs::temp_directory_path() / "tensavg-bench-figure-runs" / name;
}

void BM_WideRedraw(benchmark::State& state) {
  const CollectionSource source(Collection());
  const SampleTable table = source.LoadSite(5);
  WideView view({TENSAVG_FIGURE_MODULE_DIR});
  if (state.range(0) > 0) {
    view.figure.ellipses = EllipseKind::Bootstrap;
    view.settings = FigureSiteSettings(
        Normalisation::K1,
        BootstrapOptions{BootstrapKind::Simple, static_cast<int>(state.range(0)), 1});
  } else {
    view.settings = FigureSiteSettings(Normalisation::K1, {});
  }
  const CurveSteps steps;
  RedrawWidePanel(view, source.Identity(5), table, steps, std::cerr);  // opens the module
  if (!view.error.empty()) {
    state.SkipWithError(view.error.c_str());
    return;
  }
  for (auto _ : state) {
    RedrawWidePanel(view, source.Identity(5), table, steps, std::cerr);
    benchmark::DoNotOptimize(view.panel.data());
  }
}
BENCHMARK(BM_WideRedraw)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SiteFigurePng(benchmark::State& state) {
  const CollectionSource source(Collection());
  const SampleTable table = source.LoadSite(5);
  FigureMaker maker({TENSAVG_FIGURE_MODULE_DIR});
  FigureRun run;
  run.site = FigureSiteSettings(Normalisation::K1, {});
  run.format = FigureFormat::kPng;
  const std::string file = Output("site.png").string();
  if (std::string error = WriteSiteFigure(maker, source, 5, table, run, file); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    const std::string error = WriteSiteFigure(maker, source, 5, table, run, file);
    benchmark::DoNotOptimize(error.data());
  }
}
BENCHMARK(BM_SiteFigurePng)->Unit(benchmark::kMillisecond);

void BM_FiguresSvgCollection(benchmark::State& state) {
  const CollectionSource source(Collection());
  source.SiteCount();
  FigureMaker maker({TENSAVG_FIGURE_MODULE_DIR});
  FigureRun run;
  run.site = FigureSiteSettings(Normalisation::K1, {});
  const SelectedSamples samples = [&](int k) { return source.LoadSite(k); };
  for (auto _ : state) {
    const std::string error =
        WriteSiteFigures(maker, source, samples, run, Output("figures").string());
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
  state.SetItemsProcessed(state.iterations() * source.SiteCount());
}
BENCHMARK(BM_FiguresSvgCollection)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
