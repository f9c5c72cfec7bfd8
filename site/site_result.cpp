#include "site/site_result.h"

#include <span>

namespace tensavg {

SiteResult ComputeSiteResult(const SampleTable& table, const CurveSteps& steps,
                             const SiteSettings& settings, int sitePosition, CurveDetail detail) {
  SiteResult r;
  r.rule = settings.rule;
  r.sampleCount = table.SampleCount();
  r.contributions.reserve(table.samples.size());
  ResetSiteSums(r.sums);
  // The entered samples' tensors, formed once for the sums and the deviations.
  std::vector<Tensor6> entered;
  entered.reserve(table.samples.size());
  // The same samples for the statistics in double: the tensor as read where
  // the file gave one, else the principal values and axes.
  std::vector<StatsInput> statsInputs;
  if (settings.stats) statsInputs.reserve(table.samples.size());
  for (int n = 1; n <= r.sampleCount; ++n) {
    const Sample& sample = table.At(n);
    SampleContribution& c = r.contributions.emplace_back();
    c.params = SampleParameters(sample.ani);
    if (!sample.Selected) {
      r.leftOut.push_back({n, LeftOutReason::Deselected});
      continue;
    }
    c.tensor = steps.Angles() ? SampleTensor(sample.ani, settings.rule, *steps.Angles())
                              : SampleTensor(sample.ani, settings.rule);
    if (AddSampleToSums(r.sums, c.params, c.tensor)) {
      r.entered.push_back(n);
      entered.push_back(c.tensor.T);
      if (settings.stats) {
        auto input = sample.tensor ? StatsInputOf(*sample.tensor, settings.rule)
                                   : StatsInputOf(sample.ani, settings.rule);
        if (input) statsInputs.push_back(*input);
      }
    } else {
      r.leftOut.push_back({n, LeftOutReason::NoTensor});
    }
  }
  if (r.sums.Count > 1) {
    r.mean = ComputeSiteMean(r.sums, std::span<const Tensor6>(entered));
    if (detail == CurveDetail::Curves) {
      r.uncertainty = ComputeMeanUncertainty(r.mean, steps);
    } else {
      r.uncertainty.range = ComputeUncertaintyRange(r.mean, steps);
    }
    if (settings.stats) {
      const auto position = static_cast<std::uint64_t>(sitePosition > 0 ? sitePosition - 1 : 0);
      r.stats = ComputeSiteStats(statsInputs, settings.bootstrap, position);
    }
  } else {
    r.mean.Count = r.sums.Count;
  }
  return r;
}

}  // namespace tensavg
