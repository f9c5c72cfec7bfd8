#include "stats/site_stats.h"

#include <cmath>
#include <vector>

namespace tensavg {

SiteStats ComputeSiteStats(std::span<const Measurement> selected, Normalisation rule,
                           const std::optional<BootstrapOptions>& bootstrap,
                           std::uint64_t sitePosition) {
  std::vector<SymTensor> normalised, unitTrace;
  normalised.reserve(selected.size());
  unitTrace.reserve(selected.size());
  double sumKm = 0;
  for (const Measurement& m : selected) {
    const std::optional<SymTensor> t = NormalisedTensor(m, rule);
    const std::optional<SymTensor> u = NormalisedTensor(m, Normalisation::Trace);
    const double km = (static_cast<double>(m.K1) + m.K2 + m.K3) / 3;
    if (!t || !u || !std::isfinite(km)) continue;
    normalised.push_back(*t);
    unitTrace.push_back(*u);
    sumKm += km;
  }

  SiteStats s;
  s.count = static_cast<int>(normalised.size());
  if (s.count == 0) return s;
  s.mean = MeanTensor(normalised);
  s.eigen = Decompose(s.mean);
  s.kmean = sumKm / s.count;
  const double meanValue = (s.eigen.value[0] + s.eigen.value[1] + s.eigen.value[2]) / 3;
  for (int k = 0; k < 3; ++k) {
    s.axes[k] = LowerDirection(s.eigen.axis[k]);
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
