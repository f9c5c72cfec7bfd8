// The site mean of the selected samples' normalised tensors.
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
  float lambda[3] = {0, 0, 0};   // normalised units, largest first
  Direction axes[3];             // lower hemisphere (I >= 0); R is lambda
  Vec3 MeanAxes[3];              // unit vectors, z >= 0
  float Km = 0;                  // (lambda1 + lambda2 + lambda3) / 3
  float Shown[3] = {0, 0, 0};    // lambda_k / Km * Kmean, the panel's values
  bool IndicesDefined = false;   // false when Km is 0 or L + F is 0
  float L = 0, F = 0, P = 0;
  std::optional<FabricShape> shape;
  Tensor6 ComponentDeviations;

  bool Valid() const { return Count > 1; }
};

// `selected` holds the measurements that entered `sums`, in sample order.
SiteMean ComputeSiteMean(const SiteSums& sums, std::span<const Measurement> selected);

}  // namespace tensavg
