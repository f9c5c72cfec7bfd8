#include "site/site_result.h"

#include <span>

namespace tensavg {

SiteResult ComputeSiteResult(const SampleTable& table, const CurveSteps& steps) {
  SiteResult r;
  r.sampleCount = table.SampleCount();
  r.contributions.reserve(table.samples.size());
  ResetSiteSums(r.sums);
  std::vector<Measurement> entered;
  entered.reserve(table.samples.size());
  for (int n = 1; n <= r.sampleCount; ++n) {
    const Sample& sample = table.At(n);
    SampleContribution& c = r.contributions.emplace_back();
    c.params = SampleParameters(sample.ani);
    if (!sample.Selected) {
      r.leftOut.push_back({n, LeftOutReason::Deselected});
      continue;
    }
    c.tensor = SampleTensor(sample.ani);
    if (AddSampleToSums(r.sums, c.params, c.tensor)) {
      r.entered.push_back(n);
      entered.push_back(sample.ani);
    } else {
      r.leftOut.push_back({n, LeftOutReason::NoTensor});
    }
  }
  if (r.sums.Count > 1) {
    r.mean = ComputeSiteMean(r.sums, std::span<const Measurement>(entered));
    r.uncertainty = ComputeMeanUncertainty(r.mean, steps);
  } else {
    r.mean.Count = r.sums.Count;
  }
  return r;
}

}  // namespace tensavg
