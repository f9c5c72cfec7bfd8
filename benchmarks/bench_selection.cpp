// Cost of keeping the operator's choices: one change of selection on a site of 200 samples, in
// a collection whose every site has a fifth of its samples left out (960 sites, 38,400 rows),
// and the atomic rewrite of that file that follows every change.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "selection/selection_file.h"
#include "selection/selection_match.h"

namespace {

using namespace tensavg;

constexpr int kSites = 960;
constexpr int kSamples = 200;

std::vector<SampleDefault> SiteSamples(int site) {
  std::vector<SampleDefault> samples;
  for (int n = 1; n <= kSamples; ++n) {
    samples.push_back({std::to_string(site) + "-A" + std::to_string(n) + "[sma]", true});
  }
  return samples;
}

std::vector<bool> EveryFifthOut() {
  std::vector<bool> selected(kSamples, true);
  for (int n = 0; n < kSamples; n += 5) selected[static_cast<std::size_t>(n)] = false;
  return selected;
}

SelectionStore LargeStore() {
  SelectionStore store = NewSelection("collection.dat");
  for (int site = 1; site <= kSites; ++site) {
    SetSiteStates(store, {site, std::to_string(site)}, SiteSamples(site), EveryFifthOut());
  }
  return store;
}

void BM_ChangeOneSample(benchmark::State& state) {
  SelectionStore store = LargeStore();
  const SelectionSite site{kSites / 2, std::to_string(kSites / 2)};
  const std::vector<SampleDefault> samples = SiteSamples(site.position);
  std::vector<bool> selected = EveryFifthOut();
  for (auto _ : state) {
    selected[1] = !selected[1];
    SetSiteStates(store, site, samples, selected);
    benchmark::DoNotOptimize(StatesForSite(store, site, samples));
  }
}
BENCHMARK(BM_ChangeOneSample)->Unit(benchmark::kMicrosecond);

// Text and rewrite, synced: in the folder of TMPDIR (or /tmp), so it shows that disk's sync.
void BM_RewriteFile(benchmark::State& state) {
  const SelectionStore store = LargeStore();
  const char* folder = std::getenv("TMPDIR");
  const std::string path = std::string(folder ? folder : "/tmp") + "/tensavg-bench-selection-" +
                           std::to_string(::getpid()) + ".csv";
  for (auto _ : state) {
    if (!SaveSelection(path, store).empty()) state.SkipWithError("cannot write the file");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(SelectionText(store).size()));
  std::filesystem::remove(path);
}
BENCHMARK(BM_RewriteFile)->Unit(benchmark::kMillisecond);

void BM_ReadFile(benchmark::State& state) {
  const std::string text = SelectionText(LargeStore());
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseSelection(text, "choices.csv", "collection.dat"));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);

}  // namespace
