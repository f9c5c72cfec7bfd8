// Cost of one full net redraw of the largest site the sample table holds: 200
// selected samples with perpendicular axes in varied directions and of every
// shape, each with its trace, dashes and square, then the site mean, the mean
// panel and the uncertainty curves, on the off-screen display. A redraw must
// fit comfortably in one frame (16 ms).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "platform/allocator.h"
#include "platform/display.h"
#include "platform/offscreen_host.h"
#include "platform/png_writer.h"
#include "plot/net_constants.h"
#include "screen/net_redraw.h"
#include "tensor/constants.h"
#include "tensor/directions.h"

namespace {

using namespace tensavg;

Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 Unit(Vec3 v) {
  const float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / n, v.y / n, v.z / n};
}

// Random K1 directions over the lower hemisphere, K2 at a random roll about
// K1, K3 completing the frame; principal values giving prolate, oblate and
// neutral shapes in turn. Fixed seed.
SampleTable MakeSite(int count) {
  std::mt19937 rng(20240607);
  std::uniform_real_distribution<float> declination(0.0f, 360.0f);
  std::uniform_real_distribution<float> inclination(0.0f, 90.0f);
  std::uniform_real_distribution<float> roll(0.0f, 360.0f);
  std::uniform_real_distribution<float> orient(-60.0f, 60.0f);
  const float values[3][3] = {{1.10f, 1.00f, 0.95f}, {1.05f, 1.04f, 0.90f}, {1.05f, 1.00f, 0.95f}};
  SampleTable table;
  for (int n = 0; n < count; ++n) {
    const Direction k1{declination(rng), inclination(rng), 1};
    const Vec3 v1 = DirectionToVector(k1.D, k1.I, 1);
    const Vec3 h = Unit(Cross({0, 0, 1}, v1));
    const Vec3 u = Cross(v1, h);
    const double r = roll(rng) * kDegToRad;
    const Vec3 v2 = Unit({static_cast<float>(std::cos(r) * h.x + std::sin(r) * u.x),
                          static_cast<float>(std::cos(r) * h.y + std::sin(r) * u.y),
                          static_cast<float>(std::cos(r) * h.z + std::sin(r) * u.z)});
    const Direction k2 = VectorToDirection(v2);
    const Direction k3 = VectorToDirection(Cross(v1, v2));
    const float* k = values[n % 3];
    Sample s;
    s.SampleLabel = std::to_string(n + 1);
    s.Selected = true;
    s.Orient1 = orient(rng);
    s.Orient2 = orient(rng);
    s.ani = {k1.D, k1.I, k[0], k2.D, k2.I, k[1], k3.D, k3.I, k[2]};
    table.samples.push_back(s);
  }
  return table;
}

void BM_NetRedraw200(benchmark::State& state) {
  const SampleTable table = MakeSite(200);
  OffscreenHost host({});
  Display display(host);
  display.SetScreenMode(ScreenMode::Graphics);
  display.SetWindow(kWorldX1, kWorldY1, kWorldX2, kWorldY2);
  const CurveSteps steps;
  int entered = 0;
  for (auto _ : state) {
    entered = NetRedraw(display, table, steps).EnteredCount();
    benchmark::DoNotOptimize(display.CurrentFrame().pixels.data());
  }
  state.counters["selected"] = static_cast<double>(entered);
}
BENCHMARK(BM_NetRedraw200)->Unit(benchmark::kMillisecond);

// Writing that redrawn screen as the PNG of a headless run (into the
// temporary folder, so mostly the page cache); goal: at most 1 ms.
void BM_WriteScreenPng(benchmark::State& state) {
  // The program's allocator setting: freed blocks are kept, not given back and faulted in again.
  KeepFreedMemory();
  const SampleTable table = MakeSite(200);
  OffscreenHost host({});
  Display display(host);
  display.SetScreenMode(ScreenMode::Graphics);
  display.SetWindow(kWorldX1, kWorldY1, kWorldX2, kWorldY2);
  NetRedraw(display, table, CurveSteps{});
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("tensavg_bench_png_" + std::to_string(::getpid()) + ".png"))
                               .string();
  std::string error;
  for (auto _ : state) {
    if (!WritePng(path, display.CurrentFrame(), &error)) state.SkipWithError(error.c_str());
  }
  if (std::filesystem::exists(path))
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_WriteScreenPng)->Unit(benchmark::kMicrosecond);

}  // namespace
