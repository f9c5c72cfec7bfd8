// Cost of the anisotropy arithmetic: one sample's tensor, a full site mean of
// the largest site the sample table holds (200 samples), both sums and the
// second pass, and the sums alone as the screen and a report row form them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <span>
#include <vector>

#include "tensor/angle_table.h"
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

// What the sums take of a 200-sample site whose angles have one decimal, as
// files give them (so the angle table holds them): one sample at a time as the
// screen forms them, and several at a time as a report row does, on four lanes
// (where the processor has AVX) and on two.
std::vector<Measurement> MakeTenthsSite(int count) {
  std::vector<Measurement> site = MakeSite(count);
  const auto tenths = [](float& a) { a = std::nearbyint(a * 10.0f) / 10.0f; };
  for (Measurement& m : site) {
    for (float* a : {&m.D1, &m.I1, &m.D2, &m.I2, &m.D3, &m.I3}) tenths(*a);
  }
  return site;
}

void BM_SiteSums200OneAtATime(benchmark::State& state) {
  const std::vector<Measurement> site = MakeTenthsSite(200);
  const tensavg::DecimalAngleTable angles;
  for (auto _ : state) {
    tensavg::SiteSums sums;
    for (const Measurement& m : site) {
      const tensavg::SampleParams p = tensavg::SampleParameters(m);
      tensavg::AddSampleToSums(sums, p,
                               tensavg::SampleTensor(m, tensavg::Normalisation::K1, angles));
    }
    benchmark::DoNotOptimize(sums);
  }
}
BENCHMARK(BM_SiteSums200OneAtATime);

template <tensavg::LaneWidth Width>
void BM_SiteSums200InLanes(benchmark::State& state) {
  if (Width > tensavg::WidestLanes()) {
    state.SkipWithError("this processor has no lanes this wide");
    return;
  }
  const std::vector<Measurement> site = MakeTenthsSite(200);
  const tensavg::DecimalAngleTable angles;
  std::vector<const Measurement*> in;
  for (const Measurement& m : site) in.push_back(&m);
  std::vector<tensavg::SampleForSums> out(in.size());
  for (auto _ : state) {
    tensavg::SiteSums sums;
    tensavg::SamplesForSums(in, tensavg::Normalisation::K1, &angles, out, Width);
    tensavg::AddEnteringToSums(sums, out);
    benchmark::DoNotOptimize(sums);
  }
}
BENCHMARK(BM_SiteSums200InLanes<tensavg::LaneWidth::Eight>)->Name("BM_SiteSums200InEights");
BENCHMARK(BM_SiteSums200InLanes<tensavg::LaneWidth::Four>)->Name("BM_SiteSums200InFours");
BENCHMARK(BM_SiteSums200InLanes<tensavg::LaneWidth::Two>)->Name("BM_SiteSums200InPairs");

}  // namespace
