// The full redraw: the empty net, every sample's parameters, contribution to
// the site sums and marks in sample order, then the mean panel and, when more
// than one sample entered the sums, the mean's uncertainty curves.
#include "screen/net_redraw.h"

#include "plot/net.h"
#include "plot/sample_marks.h"
#include "plot/uncertainty.h"
#include "screen/sample_panels.h"

namespace tensavg {

void NetRedraw(Display& display, const SampleTable& table, SiteSumsState& sums, SiteMean& mean) {
  DrawNetFrame(display);
  ResetSiteSums(sums.sums);
  sums.selected.clear();

  const int count = table.SampleCount();
  for (int n = 1; n <= count; ++n) {
    const Sample& sample = table.At(n);
    const SampleParams params = SampleParameters(sample.ani);
    // Only a selected sample needs its tensor, for the sums and its marks.
    const SampleTensorResult tensor =
        sample.Selected ? SampleTensor(sample.ani) : SampleTensorResult{};
    if (sample.Selected && AddSampleToSums(sums.sums, params, tensor)) {
      sums.selected.push_back(sample.ani);
    }
    PlotSample(display, sample, params, tensor);
  }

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
