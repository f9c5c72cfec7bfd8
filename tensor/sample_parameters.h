// Per-sample parameters: mean principal value, lineation, foliation and
// anisotropy indices, fabric shape, and the normalised tensor that enters the
// site sums.
#pragma once

#include <optional>

#include "tensor/types.h"

namespace tensavg {

struct SampleParams {
  // False when Km is 0, or K1 = K3 (L + F = 0), or a value is not finite.
  bool IndicesDefined = false;
  float Km = 0, L = 0, F = 0, P = 0;
  std::optional<FabricShape> shape;  // empty when the indices are undefined
};

SampleParams SampleParameters(const Measurement& m);
// Empty when L + F is 0 or the indices are not finite.
std::optional<FabricShape> ClassifyShape(float L, float F);

struct SampleTensorResult {
  // False when K1 is 0, Det is 0 or a result is not finite.
  bool Defined = false;
  Tensor6 T;
  Vec3 s1, s2, s3;  // axis vectors of lengths K1/K1, K2/K1, K3/K1
};
SampleTensorResult SampleTensor(const Measurement& m);

struct SiteSums {
  int Count = 0;
  float SumKm = 0;
  Tensor6 SumT;
};

void ResetSiteSums(SiteSums& sums);
// Adds a sample whose parameters and tensor are defined; returns whether it
// entered the sums.
bool AddSampleToSums(SiteSums& sums, const Measurement& m);

}  // namespace tensavg
