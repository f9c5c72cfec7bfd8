// Cost of one report row for a 200-sample site: the mean as the screen forms
// it, the uncertainty curves the net draws, the half-angle ranges alone that
// the row carries, and the statistics columns of --stats.
#include <benchmark/benchmark.h>

#include <random>
#include <span>
#include <vector>

#include "app/report.h"
#include "site/uncertainty.h"
#include "tensor/sample_parameters.h"
#include "tensor/site_mean.h"

namespace tensavg {
namespace {

// 200 samples scattered about one fabric: axes near north, east and down.
SampleTable ScatteredSite() {
  std::mt19937 rng(3);
  auto jitter = [&] { return static_cast<float>(rng() % 2001) / 100.0f - 10.0f; };
  SampleTable table;
  for (int n = 1; n <= 200; ++n) {
    Sample s;
    s.SampleLabel = "  1-A" + std::to_string(n) + "[sma]";
    const float d = jitter(), i = jitter();
    s.ani = {d, i, 1050 + jitter(), 90 + d, jitter(), 1000 + jitter(), 0, 90 - i, 950 + jitter()};
    table.samples.push_back(s);
  }
  return table;
}

void BM_SummariseSite(benchmark::State& state) {
  const SampleTable table = ScatteredSite();
  for (auto _ : state) benchmark::DoNotOptimize(SummariseSite(1, "1", table));
}
BENCHMARK(BM_SummariseSite);

// The same row with the statistics columns but no bootstrap (--stats
// --bootstrap 0), and its text.
void BM_SummariseSiteWithStatistics(benchmark::State& state) {
  const SampleTable table = ScatteredSite();
  const CurveSteps steps;
  SiteSettings settings;
  settings.stats = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CsvRowText(SummariseSite(1, "1", table, steps, settings)));
  }
}
BENCHMARK(BM_SummariseSiteWithStatistics);

void BM_SummariseSiteRowText(benchmark::State& state) {
  const SampleTable table = ScatteredSite();
  const CurveSteps steps;
  for (auto _ : state) benchmark::DoNotOptimize(CsvRowText(SummariseSite(1, "1", table, steps)));
}
BENCHMARK(BM_SummariseSiteRowText);

void BM_SiteMeanOnly(benchmark::State& state) {
  const SampleTable table = ScatteredSite();
  for (auto _ : state) {
    SiteSums sums;
    ResetSiteSums(sums);
    std::vector<Tensor6> kept;
    kept.reserve(table.samples.size());
    for (const Sample& s : table.samples) {
      const SampleTensorResult t = SampleTensor(s.ani);
      if (AddSampleToSums(sums, SampleParameters(s.ani), t)) kept.push_back(t.T);
    }
    benchmark::DoNotOptimize(ComputeSiteMean(sums, std::span<const Tensor6>(kept)));
  }
}
BENCHMARK(BM_SiteMeanOnly);

// The mean of the scattered site, every sample entered.
SiteMean ScatteredMean() {
  const SampleTable table = ScatteredSite();
  SiteSums sums;
  ResetSiteSums(sums);
  std::vector<Measurement> collected;
  for (const Sample& s : table.samples) {
    if (AddSampleToSums(sums, s.ani)) collected.push_back(s.ani);
  }
  return ComputeSiteMean(sums, collected);
}

void BM_MeanUncertainty(benchmark::State& state) {
  const SiteMean mean = ScatteredMean();
  const CurveSteps steps;
  for (auto _ : state) benchmark::DoNotOptimize(ComputeMeanUncertainty(mean, steps));
}
BENCHMARK(BM_MeanUncertainty);

// The ranges alone, as the report takes them.
void BM_UncertaintyRange(benchmark::State& state) {
  const SiteMean mean = ScatteredMean();
  const CurveSteps steps;
  for (auto _ : state) benchmark::DoNotOptimize(ComputeUncertaintyRange(mean, steps));
}
BENCHMARK(BM_UncertaintyRange);

// The same at each width of the walk (0 plain, 1 256-bit, 2 512-bit lanes),
// narrowed to what the processor has.
void BM_UncertaintyRangeWidth(benchmark::State& state) {
  const SiteMean mean = ScatteredMean();
  const CurveSteps steps;
  const auto width = static_cast<WalkWidth>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ComputeUncertaintyRange(mean, steps, width));
}
BENCHMARK(BM_UncertaintyRangeWidth)->DenseRange(0, 2);

}  // namespace
}  // namespace tensavg
