// Per-sample parameters and the normalised sample tensor.
#include "tensor/sample_parameters.h"

#include <cmath>

#include "tensor/angle_table.h"
#include "tensor/constants.h"
#include "tensor/directions.h"
#include "tensor/double_pairs.h"

namespace tensavg {
namespace {

float FiniteOrZero(float value) {
  return std::isfinite(value) ? value : 0.0f;
}

// A float sum after one more addition, rounded as it is stored.
void Accumulate(float& sum, float value) {
  sum = static_cast<float>(static_cast<double>(sum) + value);
}

}  // namespace

SampleParams SampleParameters(const Measurement& m) {
  SampleParams p;
  const double k1 = m.K1, k2 = m.K2, k3 = m.K3;
  const float km = static_cast<float>((k1 + k2 + k3) / 3);
  p.Km = FiniteOrZero(km);
  if (km == 0 || !std::isfinite(km)) return p;

  const float l = static_cast<float>((k1 - k2) / km);
  const float f = static_cast<float>((k2 - k3) / km);
  const float a = static_cast<float>((k1 - k3) / km);
  p.L = FiniteOrZero(l);
  p.F = FiniteOrZero(f);
  p.P = FiniteOrZero(a);
  if (!std::isfinite(l) || !std::isfinite(f) || !std::isfinite(a)) return p;

  p.shape = ClassifyShape(l, f);
  p.IndicesDefined = p.shape.has_value();
  return p;
}

std::optional<FabricShape> ClassifyShape(float L, float F) {
  if (!std::isfinite(L) || !std::isfinite(F)) return std::nullopt;
  const double l = L, f = F;
  if (l + f == 0) return std::nullopt;

  // Each test overrides the earlier ones when it applies. With K3 > K1 the sum
  // is negative, the ratio too, and the result is Neutral.
  std::optional<FabricShape> shape;
  if (l > f) shape = FabricShape::Prolate;
  if (l < f) shape = FabricShape::Oblate;
  if (std::fabs(l - f) / (l + f) < kNeutralThreshold) shape = FabricShape::Neutral;
  return shape;
}

namespace {

// The trig of an angle, from the table when there is one.
AngleTrig TrigOf(float degrees, const DecimalAngleTable* angles) {
  return angles ? angles->Of(degrees) : AngleTrig(degrees);
}

SampleTensorResult FormSampleTensor(const Measurement& m, Normalisation rule,
                                    const DecimalAngleTable* angles) {
  const SampleTensorResult undefined;
  if (m.K1 == 0) return undefined;
  // The axis vectors, and so the determinant and whether the tensor is
  // defined, are the same under both rules; only the diagonal d differs.
  const double trace = static_cast<double>(m.K1) + m.K2 + m.K3;
  if (rule == Normalisation::Trace && (trace == 0 || !std::isfinite(trace))) return undefined;

  const double k1 = m.K1;
  const float e[3] = {static_cast<float>(k1 / k1), static_cast<float>(m.K2 / k1),
                      static_cast<float>(m.K3 / k1)};
  const auto axis = [&](float D, float I, float R) {
    return DirectionToVector(TrigOf(D, angles), TrigOf(I, angles), R);
  };
  const Vec3 s[3] = {axis(m.D1, m.I1, e[0]), axis(m.D2, m.I2, e[1]), axis(m.D3, m.I3, e[2])};
  if (!IsFinite(s[0]) || !IsFinite(s[1]) || !IsFinite(s[2])) return undefined;

  const double x1 = s[0].x, y1 = s[0].y, z1 = s[0].z;
  const double x2 = s[1].x, y2 = s[1].y, z2 = s[1].z;
  const double x3 = s[2].x, y3 = s[2].y, z3 = s[2].z;
  const float det = static_cast<float>(x1 * y2 * z3 + x3 * y1 * z2 + x2 * y3 * z1 -
                                       (x1 * y3 * z2 + x2 * y1 * z3 + x3 * y2 * z1));
  if (det == 0 || !std::isfinite(det)) return undefined;

  float d[3] = {e[0], e[1], e[2]};
  if (rule == Normalisation::Trace) {
    d[0] = static_cast<float>(m.K1 / trace);
    d[1] = static_cast<float>(m.K2 / trace);
    d[2] = static_cast<float>(m.K3 / trace);
  }

  // T = V diag(d) V^-1 with V^-1 = [c1 c2 c3]^T / Det, c_k the cross product of
  // the two other axis vectors (c1 = s2 x s3, c2 = s3 x s1, c3 = s1 x s2).
  // Each cross-product component a_u b_v - a_v b_u is kept as its two products:
  // T_rc = sum_k d_k s_k[r] (a_u b_v) / Det - sum_k d_k s_k[r] (a_v b_u) / Det.
  // The columns s_k have lengths e_k, so T = U diag(d) U^T for the unit axes U.
  const double sv[3][3] = {{x1, y1, z1}, {x2, y2, z2}, {x3, y3, z3}};
  // For the column c the first product uses components (u, v) of (a, b) and the
  // second (v, u): x -> (y, z), y -> (z, x), z -> (x, y).
  constexpr int kU[3] = {1, 2, 0};
  constexpr int kV[3] = {2, 0, 1};
  // Two components at a time, one in each lane of a pair of doubles: each
  // lane takes exactly the operations of the one component, in its order.
  auto components = [&](int r0, int c0, int r1, int c1, float& t0, float& t1) {
    Double2 first = {0, 0}, second = {0, 0};
    for (int k = 0; k < 3; ++k) {
      const double* a = sv[(k + 1) % 3];
      const double* b = sv[(k + 2) % 3];
      const Double2 dk = {d[k] * sv[k][r0], d[k] * sv[k][r1]};
      first += dk * Double2{a[kU[c0]], a[kU[c1]]} * Double2{b[kV[c0]], b[kV[c1]]};
      second += dk * Double2{a[kV[c0]], a[kV[c1]]} * Double2{b[kU[c0]], b[kU[c1]]};
    }
    const Double2 det2 = {det, det};
    const Double2 t = first / det2 - second / det2;
    t0 = static_cast<float>(t[0]);
    t1 = static_cast<float>(t[1]);
  };

  SampleTensorResult result;
  components(0, 0, 0, 1, result.T.xx, result.T.xy);
  components(0, 2, 1, 1, result.T.xz, result.T.yy);
  components(1, 2, 2, 2, result.T.yz, result.T.zz);
  if (!IsFinite(result.T)) return undefined;
  result.s1 = s[0];
  result.s2 = s[1];
  result.s3 = s[2];
  result.Defined = true;
  return result;
}

}  // namespace

SampleTensorResult SampleTensor(const Measurement& m, Normalisation rule) {
  return FormSampleTensor(m, rule, nullptr);
}

SampleTensorResult SampleTensor(const Measurement& m, Normalisation rule,
                                const DecimalAngleTable& angles) {
  return FormSampleTensor(m, rule, &angles);
}

void ResetSiteSums(SiteSums& sums) {
  sums = SiteSums{};
}

bool SampleCanEnterSums(const Measurement& m) {
  return SampleParameters(m).IndicesDefined && SampleTensor(m).Defined;
}

bool AddSampleToSums(SiteSums& sums, const Measurement& m, Normalisation rule) {
  const SampleParams params = SampleParameters(m);
  if (!params.IndicesDefined) return false;
  return AddSampleToSums(sums, params, SampleTensor(m, rule));
}

bool AddSampleToSums(SiteSums& sums, const SampleParams& params, const SampleTensorResult& tensor) {
  if (!params.IndicesDefined || !tensor.Defined) return false;
  AddToSums(sums, params.Km, tensor.T);
  return true;
}

void AddToSums(SiteSums& sums, float Km, const Tensor6& T) {
  sums.Count += 1;
  Accumulate(sums.SumKm, Km);
  Accumulate(sums.SumT.xx, T.xx);
  Accumulate(sums.SumT.xy, T.xy);
  Accumulate(sums.SumT.xz, T.xz);
  Accumulate(sums.SumT.yy, T.yy);
  Accumulate(sums.SumT.yz, T.yz);
  Accumulate(sums.SumT.zz, T.zz);
}

void AddEnteringToSums(SiteSums& sums, std::span<const SampleForSums> samples) {
  // The same additions on copies that can stay in registers through the loop.
  SiteSums local = sums;
  for (const SampleForSums& s : samples) {
    if (s.Enters) AddToSums(local, s.Km, s.T);
  }
  sums = local;
}

}  // namespace tensavg
