// The bootstrap of one 200-sample site with 1000 resamples, of each kind, and
// the simple bootstrap of a whole 960-site collection on 1, 2 and all cores
// (sites shared out over plain threads, each on its own stream).
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "stats/bootstrap.h"
#include "stats/random_stream.h"

namespace tensavg {
namespace {

constexpr int kSamples = 200;
constexpr int kSites = 960;
constexpr int kResamples = 1000;

// Unit-trace tensors a few percent anisotropic, scattered about a fabric of
// the site's own.
std::vector<SymTensor> MakeSite(std::uint64_t site) {
  RandomStream r(site + 12345);
  const SymTensor base = {
      0.34 + 0.004 * r.Symmetric(), 0.333, 0.327, 0.004 * r.Symmetric(), 0.004 * r.Symmetric(),
      0.004 * r.Symmetric()};
  std::vector<SymTensor> s(kSamples);
  for (SymTensor& t : s) {
    t = {base.xx + 0.002 * r.Normal(), base.yy + 0.002 * r.Normal(), 0,
         base.xy + 0.002 * r.Normal(), base.yz + 0.002 * r.Normal(), base.xz + 0.002 * r.Normal()};
    t.zz = 1 - t.xx - t.yy;
  }
  return s;
}

void OneSite(benchmark::State& state, BootstrapKind kind) {
  const std::vector<SymTensor> site = MakeSite(0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Bootstrap(site, 1, {kind, kResamples, 1}, 0));
  }
}

void BM_BootstrapSimpleSite(benchmark::State& state) {
  OneSite(state, BootstrapKind::Simple);
}
void BM_BootstrapParametricSite(benchmark::State& state) {
  OneSite(state, BootstrapKind::Parametric);
}
BENCHMARK(BM_BootstrapSimpleSite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BootstrapParametricSite)->Unit(benchmark::kMillisecond);

void Collection(benchmark::State& state, BootstrapKind kind) {
  static const std::vector<std::vector<SymTensor>> sites = [] {
    std::vector<std::vector<SymTensor>> all;
    for (int s = 0; s < kSites; ++s) all.push_back(MakeSite(static_cast<std::uint64_t>(s)));
    return all;
  }();
  const auto threads = static_cast<unsigned>(
      state.range(0) > 0 ? state.range(0) : std::thread::hardware_concurrency());
  std::vector<std::optional<BootstrapResult>> results(sites.size());
  for (auto _ : state) {
    std::atomic<std::size_t> next = 0;
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        for (std::size_t p; (p = next++) < sites.size();)
          results[p] = Bootstrap(sites[p], 1, {kind, kResamples, 1}, p);
      });
    }
    for (std::thread& t : pool) t.join();
    benchmark::DoNotOptimize(results.data());
  }
  state.counters["threads"] = threads;
}

void BM_BootstrapSimpleCollection(benchmark::State& state) {
  Collection(state, BootstrapKind::Simple);
}
void BM_BootstrapParametricCollection(benchmark::State& state) {
  Collection(state, BootstrapKind::Parametric);
}
// Argument: threads, 0 for one per core.
BENCHMARK(BM_BootstrapSimpleCollection)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BootstrapParametricCollection)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace tensavg
