// Per-sample parameters: mean principal value, lineation, foliation and
// anisotropy indices, fabric shape, and the normalised tensor that enters the
// site sums.
//
//   Km = (K1 + K2 + K3) / 3,  L = (K1 - K2) / Km,  F = (K2 - K3) / Km,
//   P = (K1 - K3) / Km,  T = V diag(1, K2/K1, K3/K1) V^-1
// with V the matrix whose columns are the three axis vectors. K1, K2, K3 are
// taken in the order of the measurement and never sorted. Every stored value
// is a float; each formula runs in double and is rounded once.
//
// A measurement on which a formula would divide by zero (Km = 0, K1 = 0,
// K1 = K3, coplanar axes) or produce a value that is not finite (a field read
// as inf or NaN) has no defined indices or tensor: it gets no shape, it is
// never added to the site sums, and the plot draws it with its square only.
#pragma once

#include <optional>
#include <span>

#include "tensor/types.h"

namespace tensavg {
class DecimalAngleTable;
}

namespace tensavg {

struct SampleParams {
  // False when Km is 0, or K1 = K3 (L + F = 0), or a value is not finite.
  bool IndicesDefined = false;
  // Each holds its computed value when that is finite and 0 otherwise, so an
  // isotropic sample (K1 = K2 = K3) has a finite Km and L = F = P = 0.
  float Km = 0, L = 0, F = 0, P = 0;
  std::optional<FabricShape> shape;  // empty when the indices are undefined
};

SampleParams SampleParameters(const Measurement& m);
// Prolate when L > F, Oblate when L < F, and Neutral when |L - F| / (L + F) is
// below 0.005, whatever the order. Empty when L + F is 0 or L or F is not
// finite: then none of the tests means anything.
std::optional<FabricShape> ClassifyShape(float L, float F);

struct SampleTensorResult {
  // False when K1 is 0, Det is 0 or a result is not finite; every other field
  // is then zero.
  bool Defined = false;
  Tensor6 T;
  Vec3 s1, s2, s3;  // axis vectors of lengths K1/K1, K2/K1, K3/K1
};
// Under Normalisation::Trace T is U diag(K1, K2, K3) U^T / (K1 + K2 + K3) for the
// unit axes U; the axis vectors s1..s3 and whether T is defined do not depend
// on the rule (a zero trace has no defined indices either).
SampleTensorResult SampleTensor(const Measurement& m, Normalisation rule = Normalisation::K1);
// The same, bit for bit, with the axes' cosines and sines taken from `angles`
// where it has them.
SampleTensorResult SampleTensor(const Measurement& m, Normalisation rule,
                                const DecimalAngleTable& angles);
// What the site sums take of a sample: whether it enters them (its indices and
// its tensor are defined), and then its Km and its normalised tensor.
struct SampleForSums {
  bool Enters = false;
  float Km = 0;
  Tensor6 T;
};
// How many samples go through the lanes at once: eight with AVX-512F, four
// with AVX, two on any other processor.
enum class LaneWidth { Two = 2, Four = 4, Eight = 8 };
// The widest lanes this processor has.
LaneWidth WidestLanes();
// SampleParameters' and SampleTensor's values of many measurements, out[i] for
// *in[i], bit for bit, several samples at a time, one in each lane of a vector
// of doubles: on the widest lanes the processor has, but no wider than
// `widest`. `angles` may be null. `out` holds at least in.size() results.
void SamplesForSums(std::span<const Measurement* const> in, Normalisation rule,
                    const DecimalAngleTable* angles, std::span<SampleForSums> out,
                    LaneWidth widest = LaneWidth::Eight);

struct SiteSums {
  int Count = 0;
  float SumKm = 0;
  Tensor6 SumT;
};

void ResetSiteSums(SiteSums& sums);
// Whether the measurement's parameters and tensor are both defined, that is,
// whether AddSampleToSums would take it.
bool SampleCanEnterSums(const Measurement& m);
// Adds a sample whose parameters and tensor are defined; returns whether it
// entered the sums. The caller adds only selected samples. Each sum is rounded
// to float after every addition; a sum may overflow to inf on absurdly large
// values, which ComputeSiteMean reports as a mean without defined values.
bool AddSampleToSums(SiteSums& sums, const Measurement& m, Normalisation rule = Normalisation::K1);
// The same from the sample's parameters and tensor, when the caller has them.
bool AddSampleToSums(SiteSums& sums, const SampleParams& params, const SampleTensorResult& tensor);
// Adds a sample whose indices and tensor are known to be defined.
void AddToSums(SiteSums& sums, float Km, const Tensor6& T);
// AddToSums of each of `samples` that enters, in order.
void AddEnteringToSums(SiteSums& sums, std::span<const SampleForSums> samples);

}  // namespace tensavg
