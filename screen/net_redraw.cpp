// The full redraw: the site's result first, then the empty net, every
// sample's marks in sample order, the mean panel and, when the mean has
// curves, the mean's uncertainty curves.
#include "screen/net_redraw.h"

#include "platform/ordered_work.h"
#include "plot/net.h"
#include "plot/sample_marks.h"
#include "plot/uncertainty.h"
#include "screen/sample_panels.h"

namespace tensavg {

namespace {

// Samples whose marks one thread works out at a time.
constexpr int kSamplesPerPiece = 8;
constexpr unsigned kMaxRedrawThreads = 16;

}  // namespace

SiteResult NetRedraw(Display& display, const SampleTable& table, const CurveSteps& steps,
                     const SiteSettings& settings) {
  SiteResult result = ComputeSiteResult(table, steps, settings);
  DrawNetFrame(display);

  // The pixels of the samples' dots are worked out on every core, a few samples to a
  // piece, and drawn in sample order.
  const int count = table.SampleCount();
  const auto pieces = static_cast<std::size_t>((count + kSamplesPerPiece - 1) / kSamplesPerPiece);
  const unsigned threads = WorkThreads(kMaxRedrawThreads);
  const auto firstOf = [](std::size_t p) { return static_cast<int>(p) * kSamplesPerPiece + 1; };
  const auto contribution = [&](int n) -> const SampleContribution& {
    return result.contributions[static_cast<std::size_t>(n - 1)];
  };
  const TraceTrig trace = MakeTraceTrig();
  const NetPixels net(display.Mapping());
  if (threads <= 1 || pieces <= 1) {
    // On one thread the pixels are drawn as they are found.
    for (int n = 1; n <= count; ++n) {
      const SampleContribution& c = contribution(n);
      DrawSamplePixels(display, table.At(n), c.params, c.tensor, trace, net);
      DrawSampleSquare(display, table.At(n));
    }
  } else {
    RunInOrder<std::vector<std::vector<SamplePixel>>>(
        pieces, threads, 2 * static_cast<std::size_t>(threads),
        [&](std::size_t p) {
          std::vector<std::vector<SamplePixel>> pixels;
          for (int n = firstOf(p); n <= count && n < firstOf(p + 1); ++n) {
            const SampleContribution& c = contribution(n);
            pixels.push_back(SamplePixels(table.At(n), c.params, c.tensor, trace, net));
          }
          return pixels;
        },
        [&](std::size_t p, std::vector<std::vector<SamplePixel>>& pixels) {
          int n = firstOf(p);
          for (const std::vector<SamplePixel>& samplePixels : pixels) {
            display.DrawPixels(samplePixels);
            DrawSampleSquare(display, table.At(n++));
          }
        });
  }

  ShowMeanPanel(display, result.mean);
  DrawMeanUncertainty(display, result.mean, result.uncertainty);
  return result;
}

}  // namespace tensavg
