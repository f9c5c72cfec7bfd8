// Cost of the anisotropy arithmetic: one sample's tensor, and a full site mean
// of the largest site the sample table holds (200 samples), both sums and the
// second pass.
#include <benchmark/benchmark.h>

#include <random>
#include <span>
#include <vector>

#include "tensor/sample_parameters.h"
#include "tensor/site_mean.h"

namespace {

using tensavg::Measurement;

// Samples with roughly perpendicular axes around 30/10, 123.6/19.7,
// 274.5/67.7, scattered by a few degrees, fixed seed.
std::vector<Measurement> MakeSite(int count) {
  std::mt19937 rng(12345);
  std::normal_distribution<float> scatter(0.0f, 3.0f);
  std::normal_distribution<float> value(0.0f, 10.0f);
  std::vector<Measurement> site;
  for (int i = 0; i < count; ++i) {
    const float turn = scatter(rng);
    site.push_back({30.0f + turn, 10.0f + scatter(rng), 1050.0f + value(rng),   //
                    123.6f + turn, 19.7f + scatter(rng), 1000.0f + value(rng),  //
                    274.5f + turn, 67.7f + scatter(rng), 950.0f + value(rng)});
  }
  return site;
}

void BM_SampleTensor(benchmark::State& state) {
  const Measurement m = MakeSite(1).front();
  for (auto _ : state) {
    benchmark::DoNotOptimize(tensavg::SampleTensor(m));
  }
}
BENCHMARK(BM_SampleTensor);

// Sums, principal axes and deviations, as one net redraw computes them: each
// sample's tensor formed once.
void BM_SiteMean200(benchmark::State& state) {
  const std::vector<Measurement> site = MakeSite(200);
  for (auto _ : state) {
    tensavg::SiteSums sums;
    std::vector<tensavg::Tensor6> kept;
    kept.reserve(site.size());
    for (const Measurement& m : site) {
      const tensavg::SampleParams p = tensavg::SampleParameters(m);
      const tensavg::SampleTensorResult t = tensavg::SampleTensor(m);
      if (tensavg::AddSampleToSums(sums, p, t)) kept.push_back(t.T);
    }
    benchmark::DoNotOptimize(
        tensavg::ComputeSiteMean(sums, std::span<const tensavg::Tensor6>(kept)));
  }
}
BENCHMARK(BM_SiteMean200);

// ComputeSiteMean alone, from complete sums and the kept tensors.
void BM_ComputeSiteMean200(benchmark::State& state) {
  const std::vector<Measurement> site = MakeSite(200);
  tensavg::SiteSums sums;
  std::vector<tensavg::Tensor6> kept;
  for (const Measurement& m : site) {
    if (tensavg::AddSampleToSums(sums, m)) kept.push_back(tensavg::SampleTensor(m).T);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        tensavg::ComputeSiteMean(sums, std::span<const tensavg::Tensor6>(kept)));
  }
}
BENCHMARK(BM_ComputeSiteMean200);

}  // namespace
