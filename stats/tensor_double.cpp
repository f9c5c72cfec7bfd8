/*
 * Builds a sample's tensor by adding one outer product per principal axis, then divides it by the
 * value the normalisation rule picks. Both normalisations go through Scaled, the one place where a
 * bad divisor or result becomes empty, so a caller can average what remains.
 */
#include "stats/tensor_double.h"

#include <cassert>
#include <cmath>
#include <numbers>

namespace tensavg {
namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180;

bool IsFinite(const SymTensor& t) {
  return std::isfinite(t.xx) && std::isfinite(t.yy) && std::isfinite(t.zz) && std::isfinite(t.xy) &&
         std::isfinite(t.yz) && std::isfinite(t.xz);
}

// Adds k u u^T, u the unit vector of (D, I) in degrees.
void AddAxis(SymTensor& t, double k, double D, double I) {
  const double d = D * kRadiansPerDegree, i = I * kRadiansPerDegree;
  const double x = std::cos(d) * std::cos(i), y = std::sin(d) * std::cos(i), z = std::sin(i);
  // The product is the same for u and -u, so the axis's hemisphere does not matter. As u has unit
  // length, each call adds k to the trace.
  t.xx += k * x * x;
  t.yy += k * y * y;
  t.zz += k * z * z;
  t.xy += k * x * y;
  t.yz += k * y * z;
  t.xz += k * x * z;
}

}  // namespace

SymTensor TensorFromMeasurement(const Measurement& m) {
  SymTensor t;
  AddAxis(t, m.K1, m.D1, m.I1);
  AddAxis(t, m.K2, m.D2, m.I2);
  AddAxis(t, m.K3, m.D3, m.I3);
  return t;
}

std::optional<SymTensor> Scaled(const SymTensor& t, double divisor) {
  if (divisor == 0 || !std::isfinite(divisor)) return std::nullopt;
  const SymTensor s = {t.xx / divisor, t.yy / divisor, t.zz / divisor,
                       t.xy / divisor, t.yz / divisor, t.xz / divisor};
  // A tiny divisor can still overflow: 1 / 1e-320 is infinite in double.
  if (!IsFinite(s)) return std::nullopt;
  return s;
}

std::optional<SymTensor> NormalisedTensor(const Measurement& m, Normalisation rule) {
  const SymTensor t = TensorFromMeasurement(m);
  // The K1 rule takes the measurement's own K1, even if another principal value is larger.
  return Scaled(t, rule == Normalisation::K1 ? static_cast<double>(m.K1) : t.Trace());
}

std::optional<SymTensor> UnitTrace(const SymTensor& t) {
  return Scaled(t, t.Trace());
}

SymTensor MeanTensor(std::span<const SymTensor> tensors) {
  // ComputeSiteStats meets this by returning early when its count is 0.
  assert(!tensors.empty());
  SymTensor sum;
  for (const SymTensor& t : tensors) sum += t;
  const double n = static_cast<double>(tensors.size());
  return {sum.xx / n, sum.yy / n, sum.zz / n, sum.xy / n, sum.yz / n, sum.xz / n};
}

}  // namespace tensavg
