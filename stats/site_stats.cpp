/*
 * Reduces each sample to a StatsInput, dropping those that cannot be formed, and gathers the rest
 * into one site's statistics. Both StatsInputOf overloads yield the same three quantities, so the
 * measurement and tensor routes end in the same ComputeSiteStats. There the mean tensor supplies
 * eigenvalues, axes and shape, while the unit-trace tensors feed Hext's statistics and then the
 * bootstrap.
 */
#include "stats/site_stats.h"

#include <cmath>
#include <vector>

namespace tensavg {

std::optional<StatsInput> StatsInputOf(const Measurement& m, Normalisation rule) {
  const std::optional<SymTensor> t = NormalisedTensor(m, rule);
  const std::optional<SymTensor> u = NormalisedTensor(m, Normalisation::Trace);
  // Widening K1 first makes the whole sum run in double.
  const double km = (static_cast<double>(m.K1) + m.K2 + m.K3) / 3;
  if (!t || !u || !std::isfinite(km)) return std::nullopt;
  return StatsInput{*t, *u, km};
}

std::optional<StatsInput> StatsInputOf(const SymTensor& t, Normalisation rule) {
  const double components[6] = {t.xx, t.yy, t.zz, t.xy, t.yz, t.xz};
  for (const double c : components) {
    if (!std::isfinite(c)) return std::nullopt;
  }
  // Finite components are already assured here, before the decomposition; a zero divisor is left
  // for Scaled to reject.
  const double divisor = rule == Normalisation::K1 ? Decompose(t).value[0] : t.Trace();
  const std::optional<SymTensor> n = Scaled(t, divisor);
  const std::optional<SymTensor> u = UnitTrace(t);
  const double km = t.Trace() / 3;
  if (!n || !u || !std::isfinite(km)) return std::nullopt;
  return StatsInput{*n, *u, km};
}

SiteStats ComputeSiteStats(std::span<const Measurement> selected, Normalisation rule,
                           const std::optional<BootstrapOptions>& bootstrap,
                           std::uint64_t sitePosition) {
  std::vector<StatsInput> inputs;
  inputs.reserve(selected.size());
  for (const Measurement& m : selected) {
    // A sample that fails is skipped whole, so tensors, Km sum and count always cover the same
    // samples.
    if (auto input = StatsInputOf(m, rule)) inputs.push_back(*input);
  }
  return ComputeSiteStats(inputs, bootstrap, sitePosition);
}

SiteStats ComputeSiteStats(std::span<const StatsInput> inputs,
                           const std::optional<BootstrapOptions>& bootstrap,
                           std::uint64_t sitePosition) {
  std::vector<SymTensor> normalised, unitTrace;
  normalised.reserve(inputs.size());
  unitTrace.reserve(inputs.size());
  double sumKm = 0;
  for (const StatsInput& input : inputs) {
    normalised.push_back(input.normalised);
    unitTrace.push_back(input.unitTrace);
    sumKm += input.km;
  }

  SiteStats s;
  s.count = static_cast<int>(normalised.size());
  // Leaves before MeanTensor, which needs at least one tensor, and before the division by count.
  if (s.count == 0) return s;
  s.mean = MeanTensor(normalised);
  s.eigen = Decompose(s.mean);
  s.kmean = sumKm / s.count;
  const double meanValue = (s.eigen.value[0] + s.eigen.value[1] + s.eigen.value[2]) / 3;
  for (int k = 0; k < 3; ++k) {
    s.axes[k] = LowerDirection(s.eigen.axis[k]);
    // Dividing by the mean eigenvalue cancels the normalisation's scale, so the shown values
    // average to kmean: eigenvalues 1.0, 0.9, 0.8 with kmean 0.02 give about 0.0222, 0.02, 0.0178.
    s.shown[k] = s.eigen.value[k] / meanValue * s.kmean;
  }
  s.shape = ShapeParameters(s.eigen.value[0], s.eigen.value[1], s.eigen.value[2]);
  s.hext = HextStatistics(unitTrace);
  // Identical tensors (no Hext sigma) have no spread to resample: an ellipse of
  // no size has no directions, so neither bootstrap is given.
  if (bootstrap && s.hext) s.bootstrap = Bootstrap(unitTrace, s.kmean, *bootstrap, sitePosition);
  return s;
}

}  // namespace tensavg
