// The site mean, its principal axes, indices and component deviations.
#include "tensor/site_mean.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "tensor/directions.h"
#include "tensor/double_pairs.h"
#include "tensor/principal_axes.h"

namespace tensavg {
namespace {

bool Finite(const SiteMean& mean) {
  if (!IsFinite(mean.MeanTensor) || !IsFinite(mean.ComponentDeviations)) return false;
  if (!std::isfinite(mean.Kmean) || !std::isfinite(mean.Km)) return false;
  if (!std::isfinite(mean.L) || !std::isfinite(mean.F) || !std::isfinite(mean.P)) return false;
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(mean.lambda[k]) || !std::isfinite(mean.Shown[k])) return false;
    if (!IsFinite(mean.axes[k]) || !IsFinite(mean.MeanAxes[k])) return false;
  }
  return true;
}

// A mean of `count` samples whose values could not all be computed.
SiteMean WithoutValues(int count) {
  SiteMean mean;
  mean.Count = count;
  return mean;
}

float Quotient(float sum, double count) {
  return static_cast<float>(sum / count);
}

}  // namespace

SiteMean ComputeSiteMean(const SiteSums& sums, std::span<const Tensor6> tensors) {
  SiteMean mean;
  mean.Count = sums.Count;
  if (sums.Count <= 1) return mean;

  const double n = sums.Count;
  const Tensor6& s = sums.SumT;
  Tensor6& M = mean.MeanTensor;
  M = {Quotient(s.xx, n), Quotient(s.xy, n), Quotient(s.xz, n),
       Quotient(s.yy, n), Quotient(s.yz, n), Quotient(s.zz, n)};
  mean.Kmean = Quotient(sums.SumKm, n);

  const PrincipalVectors pv = PrincipalAxes(M);
  const Vec3 vectors[3] = {pv.V1, pv.V2, pv.V3};
  for (int k = 0; k < 3; ++k) {
    Vec3 v = vectors[k];
    // Axes are lines: bring each into the lower hemisphere. A horizontal axis
    // (z exactly 0) keeps its sense.
    if (v.z < 0) v = {-v.x, -v.y, -v.z};
    mean.axes[k] = VectorToDirection(v);
    mean.lambda[k] = mean.axes[k].R;
    mean.MeanAxes[k] = DirectionToVector(mean.axes[k].D, mean.axes[k].I, 1);
  }

  const double l1 = mean.lambda[0], l2 = mean.lambda[1], l3 = mean.lambda[2];
  mean.Km = static_cast<float>((l1 + l2 + l3) / 3);
  if (mean.Km == 0 || !std::isfinite(mean.Km)) return WithoutValues(sums.Count);

  const double km = mean.Km;
  for (int k = 0; k < 3; ++k) {
    // Divide, then multiply: the panel's values in the units of the samples.
    mean.Shown[k] = static_cast<float>(mean.lambda[k] / km * mean.Kmean);
  }
  mean.L = static_cast<float>((l1 - l2) / km);
  mean.F = static_cast<float>((l2 - l3) / km);
  mean.P = static_cast<float>((l1 - l3) / km);

  // Second pass over the same tensors, about the mean: per component
  // q = q + (M - T)^2 in double, rounded to float after every sample. The six
  // components go two at a time, (xx, xy), (xz, yy), (yz, zz), each lane as
  // one component alone.
  static_assert(sizeof(Tensor6) == 6 * sizeof(float));
  const auto pair = [](const Tensor6& t, int first) {
    Float2 v;
    std::memcpy(&v, reinterpret_cast<const char*>(&t) + first * sizeof(float), sizeof v);
    return v;
  };
  const Double2 m0 = ToDouble(pair(M, 0)), m1 = ToDouble(pair(M, 2)), m2 = ToDouble(pair(M, 4));
  Float2 q0 = {0, 0}, q1 = {0, 0}, q2 = {0, 0};
  for (const Tensor6& t : tensors) {
    const Double2 d0 = m0 - ToDouble(pair(t, 0));
    const Double2 d1 = m1 - ToDouble(pair(t, 2));
    const Double2 d2 = m2 - ToDouble(pair(t, 4));
    q0 = ToFloat(ToDouble(q0) + d0 * d0);
    q1 = ToFloat(ToDouble(q1) + d1 * d1);
    q2 = ToFloat(ToDouble(q2) + d2 * d2);
  }
  const float q[6] = {q0[0], q0[1], q1[0], q1[1], q2[0], q2[1]};
  float sigma[6];
  for (int c = 0; c < 6; ++c) sigma[c] = static_cast<float>(std::sqrt(q[c] / (n - 1)));
  mean.ComponentDeviations = {sigma[0], sigma[1], sigma[2], sigma[3], sigma[4], sigma[5]};

  if (!Finite(mean)) return WithoutValues(sums.Count);

  mean.Defined = true;
  mean.shape = ClassifyShape(mean.L, mean.F);
  mean.IndicesDefined = mean.shape.has_value();
  return mean;
}

SiteMean ComputeSiteMean(const SiteSums& sums, std::span<const Measurement> selected,
                         Normalisation rule) {
  std::vector<Tensor6> tensors;
  tensors.reserve(selected.size());
  for (const Measurement& m : selected) {
    // The same test as AddSampleToSums, so exactly the summed samples count.
    if (!SampleParameters(m).IndicesDefined) continue;
    const SampleTensorResult t = SampleTensor(m, rule);
    if (t.Defined) tensors.push_back(t.T);
  }
  return ComputeSiteMean(sums, std::span<const Tensor6>(tensors));
}

}  // namespace tensavg
