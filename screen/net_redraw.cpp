// The full redraw: the empty net, every sample's parameters, contribution to
// the site sums and marks in sample order, then the mean panel and, when more
// than one sample entered the sums, the mean's uncertainty curves.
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

// What a sample contributes, worked out before it is drawn.
struct SampleMarks {
  SampleParams params;
  SampleTensorResult tensor;
  std::vector<SampleDot> dots;
};

}  // namespace

void NetRedraw(Display& display, const SampleTable& table, SiteSumsState& sums, SiteMean& mean) {
  DrawNetFrame(display);
  ResetSiteSums(sums.sums);
  sums.selected.clear();

  // The marks of the samples are worked out on every core, a few samples to a
  // piece; the samples enter the sums and are drawn in sample order.
  const int count = table.SampleCount();
  const auto pieces = static_cast<std::size_t>((count + kSamplesPerPiece - 1) / kSamplesPerPiece);
  const unsigned threads = WorkThreads(kMaxRedrawThreads);
  const auto firstOf = [](std::size_t p) { return static_cast<int>(p) * kSamplesPerPiece + 1; };
  RunInOrder<std::vector<SampleMarks>>(
      pieces, threads, 2 * static_cast<std::size_t>(threads),
      [&](std::size_t p) {
        std::vector<SampleMarks> marks;
        for (int n = firstOf(p); n <= count && n < firstOf(p + 1); ++n) {
          const Sample& sample = table.At(n);
          SampleMarks& m = marks.emplace_back();
          m.params = SampleParameters(sample.ani);
          // Only a selected sample needs its tensor, for the sums and its marks.
          if (sample.Selected) m.tensor = SampleTensor(sample.ani);
          m.dots = SampleDots(sample, m.params, m.tensor);
        }
        return marks;
      },
      [&](std::size_t p, std::vector<SampleMarks>& marks) {
        int n = firstOf(p);
        for (const SampleMarks& m : marks) {
          const Sample& sample = table.At(n++);
          if (sample.Selected && AddSampleToSums(sums.sums, m.params, m.tensor)) {
            sums.selected.push_back(sample.ani);
          }
          for (const SampleDot& d : m.dots) display.DrawPoint(d.at.x, d.at.y, d.colour);
          DrawSampleSquare(display, sample);
        }
      });

  if (sums.sums.Count > 1) {
    mean = ComputeSiteMean(sums.sums, sums.selected);
  } else {
    mean = SiteMean{};
    mean.Count = sums.sums.Count;
  }
  ShowMeanPanel(display, mean);
  if (mean.Count > 1) DrawMeanUncertainty(display, mean);
}

}  // namespace tensavg
