/*
 * Estimates the measurement scatter of a site from the residuals of its tensors' readings, then
 * sets the eigenvalue differences of the mean tensor against it. HextStatistics settles sigma
 * first, because the F ratios divide by its square and the half-angles are proportional to it. The
 * mean's eigenvalues are divided by their sum before they are compared.
 */
#include "stats/hext.h"

#include <boost/math/distributions/fisher_f.hpp>
#include <cmath>
#include <numbers>

#include "stats/tensor_double.h"

namespace tensavg {
namespace {

constexpr double kConfidence = 0.95;

struct Readings {
  double d[6];
};

Readings SixPositionReadings(const SymTensor& s) {
  return {{s.xx, s.yy, s.zz, s.xy + (s.xx + s.yy) / 2, s.yz + (s.yy + s.zz) / 2,
           s.xz + (s.xx + s.zz) / 2}};
}

// Degrees; a zero difference gives 90.
double HalfAngle(double f, double sigma, double tauDifference) {
  // With atan2 a zero difference needs no division.
  return std::atan2(f * sigma, 2 * std::fabs(tauDifference)) * (180 / std::numbers::pi);
}

}  // namespace

double FisherQuantile(double p, double d1, double d2) {
  return boost::math::quantile(boost::math::fisher_f(d1, d2), p);
}

std::optional<HextStats> HextStatistics(std::span<const SymTensor> unitTrace) {
  const std::size_t n = unitTrace.size();
  if (n < 2) return std::nullopt;

  double mean[6] = {0, 0, 0, 0, 0, 0};
  for (const SymTensor& s : unitTrace) {
    const Readings r = SixPositionReadings(s);
    for (int j = 0; j < 6; ++j) mean[j] += r.d[j];
  }
  for (double& m : mean) m /= static_cast<double>(n);
  double squares = 0;
  for (const SymTensor& s : unitTrace) {
    const Readings r = SixPositionReadings(s);
    for (int j = 0; j < 6; ++j) squares += (r.d[j] - mean[j]) * (r.d[j] - mean[j]);
  }

  HextStats h;
  h.n = static_cast<int>(n);
  // Six means are estimated from 6 n readings, so n = 5 leaves 24 degrees of freedom.
  h.nf = 6 * (h.n - 1);
  h.sigma = std::sqrt(squares / h.nf);
  // Written as a negated comparison so that a NaN sigma is turned away along with zero.
  if (!(h.sigma > 0) || !std::isfinite(h.sigma)) return std::nullopt;

  h.mean = Decompose(MeanTensor(unitTrace));
  const double sum = h.mean.value[0] + h.mean.value[1] + h.mean.value[2];
  if (sum == 0 || !std::isfinite(sum)) return std::nullopt;
  // Divided in place, so the returned h.mean carries these values too.
  for (double& v : h.mean.value) v /= sum;
  const double t1 = h.mean.value[0], t2 = h.mean.value[1], t3 = h.mean.value[2];

  const double s2 = h.sigma * h.sigma;
  const double third = 1.0 / 3;
  h.f = 0.4 *
        ((t1 - third) * (t1 - third) + (t2 - third) * (t2 - third) + (t3 - third) * (t3 - third)) /
        s2;
  h.f12 = 0.5 * (t1 - t2) * (t1 - t2) / s2;
  h.f23 = 0.5 * (t2 - t3) * (t2 - t3) / s2;
  h.fCrit = FisherQuantile(kConfidence, 5, h.nf);
  h.f12Crit = FisherQuantile(kConfidence, 2, h.nf);
  // The same factor serves all three pairs; a smaller gap between two tau gives a wider angle.
  const double f = std::sqrt(2 * h.f12Crit);
  h.e12 = HalfAngle(f, h.sigma, t1 - t2);
  h.e13 = HalfAngle(f, h.sigma, t1 - t3);
  h.e23 = HalfAngle(f, h.sigma, t2 - t3);
  if (!std::isfinite(h.f) || !std::isfinite(h.f12) || !std::isfinite(h.f23)) return std::nullopt;
  return h;
}

}  // namespace tensavg
