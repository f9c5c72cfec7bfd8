// How well the mean axes are determined by the spread of the samples' tensors.
//
// For a unit axis a and a unit direction w at right angles to it, the mean
// tensor restricted to their plane has principal values whose half-difference
// is R = sqrt(G^2 + B^2): B is half the difference of the tensor's values
// along w and along a, G its coupling between them. SR is the same quantity
// with every component moved by its standard deviation, which bounds the
// change of the restricted tensor to first order. psi = atan(SR / R) / 2 is
// then the largest turn of the principal direction within that plane.
#include "site/uncertainty.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/cpu_features.h"
#include "tensor/constants.h"
#include "tensor/directions.h"
#include "tensor/float_steps.h"

namespace tensavg {

namespace {

// Two directions at a time: the compiler's vectors of two doubles, and of two
// floats for the rounding. Every operation works lane by lane exactly as on a
// double, so a pair gives the bits of two single directions. By hand, as no
// vector library rounds each stage to float where this formula does.
using Double2 = double __attribute__((vector_size(16)));
using Float2 = float __attribute__((vector_size(8)));
using Bits2 = long long __attribute__((vector_size(16)));

double Rounded(double x) {
  return static_cast<float>(x);
}
Double2 Rounded(Double2 x) {
  return __builtin_convertvector(__builtin_convertvector(x, Float2), Double2);
}
double Magnitude(double x) {
  return std::fabs(x);
}
Double2 Magnitude(Double2 x) {
  constexpr long long kSignBit = static_cast<long long>(1ULL << 63);
  return reinterpret_cast<Double2>(reinterpret_cast<Bits2>(x) & ~Bits2{kSignBit, kSignBit});
}

// The three stages of B, SB, G and SG: two terms each, the partial sum rounded
// to float after every stage.
template <class T>
T ThreeStages(T t1, T t2, T t3, T t4, T t5, T t6) {
  T s = Rounded(t1 + t2);
  s = Rounded(s + t3 + t4);
  return Rounded(s + t5 + t6);
}

// R and SR of the mean in direction w around the axis a, each rounded to
// float as it is stored.
struct Spread {
  float R, SR;
};

// G^2 + B^2 and SG^2 + SB^2 in direction w (float values held in T) around a:
// the squares of R and SR before their square roots.
template <class T>
void SquaredSpreads(const SiteMean& mean, T wx, T wy, T wz, Vec3 a, T& r2, T& sr2) {
  const Tensor6& m = mean.MeanTensor;
  const Tensor6& s = mean.ComponentDeviations;
  const double ax = a.x, ay = a.y, az = a.z;

  // Differences of the squares and products of w and of a.
  const T dxx = wx * wx - ax * ax, dxy = wx * wy - ax * ay, dyy = wy * wy - ay * ay;
  const T dyz = wy * wz - ay * az, dzz = wz * wz - az * az, dxz = wz * wx - ax * az;
  // Products of w with a.
  const T cxx = wx * ax, cxy = wx * ay + wy * ax, cyy = wy * ay;
  const T cyz = wy * az + wz * ay, czz = wz * az, cxz = wz * ax + wx * az;

  const T B = ThreeStages<T>(0.5 * m.xx * dxx, m.xy * dxy, 0.5 * m.yy * dyy, m.yz * dyz,
                             0.5 * m.zz * dzz, m.xz * dxz);
  const T SB = ThreeStages<T>(0.5 * s.xx * Magnitude(dxx), s.xy * Magnitude(dxy),
                              0.5 * s.yy * Magnitude(dyy), s.yz * Magnitude(dyz),
                              0.5 * s.zz * Magnitude(dzz), s.xz * Magnitude(dxz));
  const T G =
      ThreeStages<T>(m.xx * cxx, m.xy * cxy, m.yy * cyy, m.yz * cyz, m.zz * czz, m.xz * cxz);
  const T SG = ThreeStages<T>(s.xx * Magnitude(cxx), s.xy * Magnitude(cxy), s.yy * Magnitude(cyy),
                              s.yz * Magnitude(cyz), s.zz * Magnitude(czz), s.xz * Magnitude(cxz));
  r2 = G * G + B * B;
  sr2 = SG * SG + SB * SB;
}

Spread SpreadOf(const SiteMean& mean, Vec3 w, Vec3 a) {
  double r2, sr2;
  SquaredSpreads<double>(mean, w.x, w.y, w.z, a, r2, sr2);
  return {static_cast<float>(std::sqrt(r2)), static_cast<float>(std::sqrt(sr2))};
}

// psi in radians from R and SR.
float HalfAngle(Spread d) {
  float psi;
  if (d.R != 0) {
    psi = static_cast<float>(std::atan(static_cast<double>(d.SR) / d.R));
  } else {
    // The restricted tensor is isotropic: any scatter may turn its axis by
    // the full half-angle.
    const double sign = d.SR > 0 ? 1.0 : (d.SR < 0 ? -1.0 : 0.0);
    psi = static_cast<float>(sign * kPi / 2);
  }
  return psi / 2;
}

float Degrees(float psi) {
  return static_cast<float>(static_cast<double>(psi) * kRadToDeg);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TENSAVG_WIDE_SPREADS 1
// The helpers of WideSpreads, compiled for the same processors and inlined.
#define TENSAVG_WIDE inline __attribute__((target("avx2"), always_inline))
TENSAVG_WIDE __m256d all(double x) {
  return _mm256_set1_pd(x);
}
TENSAVG_WIDE __m256d add(__m256d x, __m256d y) {
  return _mm256_add_pd(x, y);
}
TENSAVG_WIDE __m256d mul(__m256d x, __m256d y) {
  return _mm256_mul_pd(x, y);
}
TENSAVG_WIDE __m256d rounded(__m256d x) {
  return _mm256_cvtps_pd(_mm256_cvtpd_ps(x));
}
TENSAVG_WIDE __m256d magnitude(__m256d x) {
  return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
}
TENSAVG_WIDE __m256d stages(__m256d t1, __m256d t2, __m256d t3, __m256d t4, __m256d t5,
                            __m256d t6) {
  __m256d sum = rounded(add(t1, t2));
  sum = rounded(add(add(sum, t3), t4));
  return rounded(add(add(sum, t5), t6));
}
// The spreads of the directions [j, end) four at a time, on processors with
// 256-bit vectors (the caller asks): SquaredSpreads written out lane by lane
// in the same operations and order, each lane the bits of one direction.
// Returns where it stopped (fewer than four directions are left to the caller).
__attribute__((target("avx2"))) std::size_t WideSpreads(const SiteMean& mean, const Vec3* w, Vec3 a,
                                                        std::size_t j, std::size_t end,
                                                        Spread* spread) {
  const Tensor6& m = mean.MeanTensor;
  const Tensor6& s = mean.ComponentDeviations;
  const double ax = a.x, ay = a.y, az = a.z;
  // The coefficients as SquaredSpreads forms them (0.5 m.xx exactly).
  const __m256d hmxx = all(0.5 * m.xx), mxy = all(m.xy), hmyy = all(0.5 * m.yy), myz = all(m.yz),
                hmzz = all(0.5 * m.zz), mxz = all(m.xz);
  const __m256d mxx = all(m.xx), myy = all(m.yy), mzz = all(m.zz);
  const __m256d hsxx = all(0.5 * s.xx), sxy = all(s.xy), hsyy = all(0.5 * s.yy), syz = all(s.yz),
                hszz = all(0.5 * s.zz), sxz = all(s.xz);
  const __m256d sxx = all(s.xx), syy = all(s.yy), szz = all(s.zz);
  const __m256d vax = all(ax), vay = all(ay), vaz = all(az);
  const __m256d axax = all(ax * ax), axay = all(ax * ay), ayay = all(ay * ay), ayaz = all(ay * az),
                azaz = all(az * az), axaz = all(ax * az);
  for (; j + 4 <= end; j += 4) {
    const Vec3* q = w + j;
    const __m256d wx = _mm256_setr_pd(q[0].x, q[1].x, q[2].x, q[3].x);
    const __m256d wy = _mm256_setr_pd(q[0].y, q[1].y, q[2].y, q[3].y);
    const __m256d wz = _mm256_setr_pd(q[0].z, q[1].z, q[2].z, q[3].z);
    const __m256d dxx = _mm256_sub_pd(mul(wx, wx), axax), dxy = _mm256_sub_pd(mul(wx, wy), axay),
                  dyy = _mm256_sub_pd(mul(wy, wy), ayay), dyz = _mm256_sub_pd(mul(wy, wz), ayaz),
                  dzz = _mm256_sub_pd(mul(wz, wz), azaz), dxz = _mm256_sub_pd(mul(wz, wx), axaz);
    const __m256d cxx = mul(wx, vax), cxy = add(mul(wx, vay), mul(wy, vax)), cyy = mul(wy, vay);
    const __m256d cyz = add(mul(wy, vaz), mul(wz, vay)), czz = mul(wz, vaz),
                  cxz = add(mul(wz, vax), mul(wx, vaz));
    const __m256d B = stages(mul(hmxx, dxx), mul(mxy, dxy), mul(hmyy, dyy), mul(myz, dyz),
                             mul(hmzz, dzz), mul(mxz, dxz));
    const __m256d SB =
        stages(mul(hsxx, magnitude(dxx)), mul(sxy, magnitude(dxy)), mul(hsyy, magnitude(dyy)),
               mul(syz, magnitude(dyz)), mul(hszz, magnitude(dzz)), mul(sxz, magnitude(dxz)));
    const __m256d G = stages(mul(mxx, cxx), mul(mxy, cxy), mul(myy, cyy), mul(myz, cyz),
                             mul(mzz, czz), mul(mxz, cxz));
    const __m256d SG =
        stages(mul(sxx, magnitude(cxx)), mul(sxy, magnitude(cxy)), mul(syy, magnitude(cyy)),
               mul(syz, magnitude(cyz)), mul(szz, magnitude(czz)), mul(sxz, magnitude(cxz)));
    const __m256d r2 = add(mul(G, G), mul(B, B));
    const __m256d sr2 = add(mul(SG, SG), mul(SB, SB));
    alignas(16) float r[4], sr[4];
    _mm_store_ps(r, _mm256_cvtpd_ps(_mm256_sqrt_pd(r2)));
    _mm_store_ps(sr, _mm256_cvtpd_ps(_mm256_sqrt_pd(sr2)));
    for (int k = 0; k < 4; ++k) spread[j + static_cast<std::size_t>(k)] = {r[k], sr[k]};
  }
  return j;
}
#endif

// The spread in every direction w = c u + s v of the steps, around a.
void WalkSpreads(const SiteMean& mean, const CurveSteps& steps, Vec3 u, Vec3 v, Vec3 a,
                 std::vector<Vec3>& w, std::vector<Spread>& spread) {
  const std::vector<CurveSteps::Step>& t = steps.Steps();
  w.resize(t.size());
  spread.resize(t.size());
  for (std::size_t j = 0; j < t.size(); ++j) w[j] = CombineVectors(t[j].c, u, t[j].s, v);
  std::size_t j = 0;
#if defined(TENSAVG_WIDE_SPREADS)
  if (HasAvx2())
    j = WideSpreads(mean, w.data(), a, 0, t.size(), spread.data());
#endif
  for (; j + 2 <= t.size(); j += 2) {
    const Vec3 p = w[j], q = w[j + 1];
    Double2 r2, sr2;
    SquaredSpreads<Double2>(mean, Double2{p.x, q.x}, Double2{p.y, q.y}, Double2{p.z, q.z}, a, r2,
                            sr2);
    spread[j] = {static_cast<float>(std::sqrt(r2[0])), static_cast<float>(std::sqrt(sr2[0]))};
    spread[j + 1] = {static_cast<float>(std::sqrt(r2[1])), static_cast<float>(std::sqrt(sr2[1]))};
  }
  for (; j < t.size(); ++j) spread[j] = SpreadOf(mean, w[j], a);
}

// Smallest and largest psi of a curve, in degrees, in the curve's order: a
// NaN first stays, a NaN later is passed over.
void RangeOf(const std::vector<CurveDirection>& curve, float& lo, float& hi) {
  bool seen = false;
  for (const CurveDirection& d : curve) {
    const float deg = Degrees(d.psi);
    lo = seen ? std::min(lo, deg) : deg;
    hi = seen ? std::max(hi, deg) : deg;
    seen = true;
  }
}

// The same range from the spreads alone, with the arctangent taken only where
// it can decide the result. psi grows with the key SR / R (infinite where
// R = 0 < SR), so the extremes of psi are among the directions of extreme
// key. The library's arctangent is within an ulp of the exact one and may
// therefore put two keys of nearly equal arctangent in the wrong order, so
// every key within a slack of an extreme is evaluated: kKeySlack k for a key k
// up to 1, kKeySlack k^2 above, over which the exact arctangent changes by at
// least kKeySlack / 4 of itself (up to 1) or kKeySlack / 4 (above): more than
// 1e5 ulps. Where R or SR is not finite a key may be NaN, and every direction
// is evaluated in order as RangeOf does.
void RangeOfSpreads(const std::vector<Spread>& spread, float& lo, float& hi) {
  constexpr double kKeySlack = 1e-9;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (spread.empty()) return;
  bool finite = true;
  for (const Spread& d : spread) finite = finite && std::isfinite(d.R) && std::isfinite(d.SR);
  if (!finite) {
    std::vector<CurveDirection> curve;
    curve.reserve(spread.size());
    for (const Spread& d : spread) curve.push_back({Vec3{}, HalfAngle(d)});
    RangeOf(curve, lo, hi);
    return;
  }
  // The keys' room is not cleared first: every key is written before it is read.
  const auto key = std::make_unique_for_overwrite<double[]>(spread.size());
  for (std::size_t j = 0; j < spread.size(); ++j) {
    const Spread d = spread[j];
    key[j] = d.R != 0 ? static_cast<double>(d.SR) / d.R : (d.SR > 0 ? kInf : 0.0);
  }
  const auto [lowest, highest] = std::minmax_element(key.get(), key.get() + spread.size());
  const double kmin = *lowest, kmax = *highest;
  const auto slack = [](double k) { return kKeySlack * k * std::max(1.0, k); };
  // An infinite extreme admits only the infinite keys, whose psi is the
  // largest there is.
  const double lowUpTo = std::isinf(kmin) ? kInf : kmin + slack(kmin);
  const double highFrom = std::isinf(kmax) ? kInf : kmax - slack(kmax);
  bool seenLow = false, seenHigh = false;
  for (std::size_t j = 0; j < spread.size(); ++j) {
    const double k = key[j];
    if (k > lowUpTo && k < highFrom) continue;
    const float deg = Degrees(HalfAngle(spread[j]));
    if (k <= lowUpTo) {
      lo = seenLow ? std::min(lo, deg) : deg;
      seenLow = true;
    }
    if (k >= highFrom) {
      hi = seenHigh ? std::max(hi, deg) : deg;
      seenHigh = true;
    }
  }
}

}  // namespace

float UncertaintyAngle(const SiteMean& mean, Vec3 w, Vec3 a) {
  return HalfAngle(SpreadOf(mean, w, a));
}

bool HasUncertaintyCurves(const SiteMean& mean) {
  return mean.Valid() && mean.Defined && IsFinite(mean.MeanTensor) &&
         IsFinite(mean.ComponentDeviations) && IsFinite(mean.MeanAxes[0]) &&
         IsFinite(mean.MeanAxes[1]) && IsFinite(mean.MeanAxes[2]);
}

CurveSteps::CurveSteps() {
  ForEachFloatStep(0.0f, kFullTurn, kCurveStep, [&](float t) {
    steps_.push_back({std::cos(static_cast<double>(t)), std::sin(static_cast<double>(t))});
  });
}

CurveSteps::CurveSteps(WithAngleTable) : CurveSteps() {
  angles_.emplace();
}

MeanUncertainty ComputeMeanUncertainty(const SiteMean& mean, const CurveSteps& steps) {
  MeanUncertainty u;
  if (!HasUncertaintyCurves(mean)) return u;
  const Vec3& m1 = mean.MeanAxes[0];
  const Vec3& m2 = mean.MeanAxes[1];
  const Vec3& m3 = mean.MeanAxes[2];
  std::vector<Vec3> w;
  std::vector<Spread> spread;
  const auto curve = [&](std::vector<CurveDirection>& out) {
    out.reserve(w.size());
    for (std::size_t j = 0; j < w.size(); ++j) out.push_back({w[j], HalfAngle(spread[j])});
  };
  WalkSpreads(mean, steps, m2, m3, m1, w, spread);
  curve(u.cone);
  WalkSpreads(mean, steps, m1, m2, m3, w, spread);
  curve(u.band);
  RangeOf(u.cone, u.range.coneMin, u.range.coneMax);
  RangeOf(u.band, u.range.bandMin, u.range.bandMax);
  return u;
}

UncertaintyRange ComputeUncertaintyRange(const SiteMean& mean, const CurveSteps& steps) {
  UncertaintyRange r;
  if (!HasUncertaintyCurves(mean)) return r;
  const Vec3& m1 = mean.MeanAxes[0];
  const Vec3& m2 = mean.MeanAxes[1];
  const Vec3& m3 = mean.MeanAxes[2];
  std::vector<Vec3> w;
  std::vector<Spread> spread;
  WalkSpreads(mean, steps, m2, m3, m1, w, spread);
  RangeOfSpreads(spread, r.coneMin, r.coneMax);
  WalkSpreads(mean, steps, m1, m2, m3, w, spread);
  RangeOfSpreads(spread, r.bandMin, r.bandMax);
  return r;
}

}  // namespace tensavg
