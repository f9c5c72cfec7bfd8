#include "site/site_result.h"

#include <span>

namespace tensavg {
namespace {

// The same samples for the statistics in double: the tensor as read where
// the file gave one, else the principal values and axes.
void AddStatsInput(const Sample& sample, Normalisation rule, std::vector<StatsInput>& inputs) {
  auto input = sample.tensor ? StatsInputOf(*sample.tensor, rule) : StatsInputOf(sample.ani, rule);
  if (input) inputs.push_back(*input);
}

// Each sample's parameters and tensor, kept for the screen, entering the sums
// in sample order.
void EnterWithContributions(const SampleTable& table, const CurveSteps& steps,
                            const SiteSettings& settings, SiteResult& r,
                            std::vector<Tensor6>& entered, std::vector<StatsInput>& statsInputs) {
  r.contributions.reserve(table.samples.size());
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
      if (settings.stats) AddStatsInput(sample, settings.rule, statsInputs);
    } else {
      r.leftOut.push_back({n, LeftOutReason::NoTensor});
    }
  }
}

// The same sums and the same samples entered and left out, from only what the
// sums take of each selected sample, formed several at a time before the
// samples are added in sample order.
void EnterCountsOnly(const SampleTable& table, const CurveSteps& steps,
                     const SiteSettings& settings, SiteResult& r, std::vector<Tensor6>& entered,
                     std::vector<StatsInput>& statsInputs) {
  std::vector<const Measurement*> selected;
  selected.reserve(table.samples.size());
  for (const Sample& sample : table.samples) {
    if (sample.Selected) selected.push_back(&sample.ani);
  }
  std::vector<SampleForSums> forSums(selected.size());
  SamplesForSums(selected, settings.rule, steps.Angles(), forSums);
  AddEnteringToSums(r.sums, forSums);

  std::size_t next = 0;
  for (int n = 1; n <= r.sampleCount; ++n) {
    const Sample& sample = table.At(n);
    if (!sample.Selected) {
      r.leftOut.push_back({n, LeftOutReason::Deselected});
      continue;
    }
    const SampleForSums& s = forSums[next++];
    if (s.Enters) {
      r.entered.push_back(n);
      entered.push_back(s.T);
      if (settings.stats) AddStatsInput(sample, settings.rule, statsInputs);
    } else {
      r.leftOut.push_back({n, LeftOutReason::NoTensor});
    }
  }
}

}  // namespace

SiteResult ComputeSiteResult(const SampleTable& table, const CurveSteps& steps,
                             const SiteSettings& settings, int sitePosition, CurveDetail detail,
                             SampleDetail samples) {
  SiteResult r;
  r.rule = settings.rule;
  r.sampleCount = table.SampleCount();
  ResetSiteSums(r.sums);
  // The entered samples' tensors, formed once for the sums and the deviations.
  std::vector<Tensor6> entered;
  entered.reserve(table.samples.size());
  r.entered.reserve(table.samples.size());
  std::vector<StatsInput> statsInputs;
  if (settings.stats) statsInputs.reserve(table.samples.size());
  if (samples == SampleDetail::Contributions) {
    EnterWithContributions(table, steps, settings, r, entered, statsInputs);
  } else {
    EnterCountsOnly(table, steps, settings, r, entered, statsInputs);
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
