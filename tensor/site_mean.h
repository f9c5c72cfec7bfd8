// The site mean of the selected samples' normalised tensors.
//
//   M = SumT / Count,  Kmean = SumKm / Count,
//   (lambda_k, axis_k) = principal values and axes of M, axes turned into the
//   lower hemisphere, Km = (lambda1 + lambda2 + lambda3) / 3,
//   Shown_k = lambda_k / Km * Kmean,
//   sigma_rc = sqrt(sum over samples (M_rc - T_rc)^2 / (Count - 1)).
// Every stored value is a float; each formula runs in double.
#pragma once

#include <optional>
#include <span>

#include "tensor/sample_parameters.h"
#include "tensor/types.h"

namespace tensavg {

struct SiteMean {
  int Count = 0;  // samples in the mean; the rest is valid only when Count > 1
  Tensor6 MeanTensor;
  float Kmean = 0;
  float lambda[3] = {0, 0, 0};  // normalised units, largest first
  Direction axes[3];            // lower hemisphere (I >= 0); R is lambda
  Vec3 MeanAxes[3];             // unit vectors, z >= 0
  float Km = 0;                 // (lambda1 + lambda2 + lambda3) / 3
  float Shown[3] = {0, 0, 0};   // lambda_k / Km * Kmean, the panel's values
  // False when Km is 0 or L + F is 0 (three equal principal values); then the
  // shape is empty. L, F and P keep their computed values when Defined.
  bool IndicesDefined = false;
  float L = 0, F = 0, P = 0;
  std::optional<FabricShape> shape;
  Tensor6 ComponentDeviations;
  // True when Count > 1 and every value above is finite and computed (the
  // mean's Km is not 0). A caller shows or draws nothing of the mean but its
  // frame unless this is set: sums that overflowed on absurdly large data give
  // a mean with Count > 1 but Defined false, and all fields but Count zero.
  bool Defined = false;

  bool Valid() const { return Count > 1; }
};

// `tensors` are the normalised tensors that entered `sums`, in the order they
// were added; the deviations are taken about the mean from these same values.
// With sums.Count <= 1 only Count is set.
SiteMean ComputeSiteMean(const SiteSums& sums, std::span<const Tensor6> tensors);
// The same from the measurements: each one's tensor is formed again under
// `rule` (the rule the sums were formed with), and a measurement that
// AddSampleToSums would refuse is skipped, so passing every selected sample is
// also correct.
SiteMean ComputeSiteMean(const SiteSums& sums, std::span<const Measurement> selected,
                         Normalisation rule = Normalisation::K1);

}  // namespace tensavg
