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
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>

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

constexpr double kInf = std::numeric_limits<double>::infinity();

// What both walks of a mean share: its components and deviations as
// SquaredSpreads takes them (0.5 m.xx exactly).
struct MeanTerms {
  double hmxx, mxy, hmyy, myz, hmzz, mxz, mxx, myy, mzz;
  double hsxx, sxy, hsyy, syz, hszz, sxz, sxx, syy, szz;
};

MeanTerms TermsOf(const SiteMean& mean) {
  const Tensor6& m = mean.MeanTensor;
  const Tensor6& s = mean.ComponentDeviations;
  return {0.5 * m.xx, m.xy, 0.5 * m.yy, m.yz, 0.5 * m.zz, m.xz, m.xx, m.yy, m.zz,
          0.5 * s.xx, s.xy, 0.5 * s.yy, s.yz, 0.5 * s.zz, s.xz, s.xx, s.yy, s.zz};
}

// One walk round an axis, direction by direction over kCurveLanes (the lanes
// past the last step repeat the first, which leaves the extremes as they are):
// the squares r2 and sr2 of R and SR before their square roots, and their
// quotient q = sr2 / r2, infinite where r2 = 0 < sr2 and zero where sr2 = 0.
// The arrays are written whole by every walk.
struct Walk {
  alignas(64) double r2[kCurveLanes];
  alignas(64) double sr2[kCurveLanes];
  alignas(64) double q[kCurveLanes];
  double qMin, qMax;
  // Every r2 and sr2 0 or from kSureSquaresLow to kSureSquaresHigh, so that
  // R and SR are 0 or normal floats: only then do the q count.
  bool sure;
};

// The squares of R and SR within which both are normal floats: the square
// roots of these are about 3e-38 and 1e38.
constexpr double kSureSquaresLow = 1e-75, kSureSquaresHigh = 1e76;

Spread SpreadAt(const Walk& walk, std::size_t j) {
  return {static_cast<float>(std::sqrt(walk.r2[j])), static_cast<float>(std::sqrt(walk.sr2[j]))};
}

double KeyOf(Spread d) {
  return d.R != 0 ? static_cast<double>(d.SR) / d.R : (d.SR > 0 ? kInf : 0.0);
}

// The walk in plain code, two directions at a time.
void WalkPlain(const SiteMean& mean, const CurveSteps& steps, Vec3 u, Vec3 v, Vec3 a, Walk& out) {
  const double* c = steps.Cosines();
  const double* s = steps.Sines();
  double lo = kInf, hi = -kInf, sum = 0, smallest = kInf;
  for (std::size_t j = 0; j < kCurveLanes; j += 2) {
    const Vec3 p = CombineVectors(c[j], u, s[j], v);
    const Vec3 w = CombineVectors(c[j + 1], u, s[j + 1], v);
    Double2 r2, sr2;
    SquaredSpreads<Double2>(mean, Double2{p.x, w.x}, Double2{p.y, w.y}, Double2{p.z, w.z}, a, r2,
                            sr2);
    for (std::size_t k = 0; k < 2; ++k) {
      const double q = sr2[k] != 0 ? sr2[k] / r2[k] : 0.0;
      out.r2[j + k] = r2[k];
      out.sr2[j + k] = sr2[k];
      out.q[j + k] = q;
      lo = std::min(lo, q);
      hi = std::max(hi, q);
      sum += r2[k] + sr2[k];
      if (r2[k] != 0) smallest = std::min(smallest, r2[k]);
      if (sr2[k] != 0) smallest = std::min(smallest, sr2[k]);
    }
  }
  out.qMin = lo;
  out.qMax = hi;
  out.sure = sum <= kSureSquaresHigh && smallest >= kSureSquaresLow;
}

// The directions j below kCurveStepCount whose q is at most lowUpTo or at
// least highFrom, in order, into found; returns how many.
std::size_t ScanPlain(const Walk& walk, double lowUpTo, double highFrom, std::uint16_t* found) {
  std::size_t n = 0;
  for (std::size_t j = 0; j < kCurveStepCount; ++j) {
    const double q = walk.q[j];
    if (q <= lowUpTo || q >= highFrom) found[n++] = static_cast<std::uint16_t>(j);
  }
  return n;
}

// The vector walks: SquaredSpreads and CombineVectors written out lane by lane
// in the same operations and order, each lane the bits of one direction, and
// q and the checks as the plain walk forms them. The helpers are compiled for
// the same processors and inlined.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TENSAVG_WIDE_WALKS 1
#define TENSAVG_WIDE4 inline __attribute__((target("avx2"), always_inline))
#define TENSAVG_WIDE8 inline __attribute__((target("avx512f"), always_inline))

TENSAVG_WIDE4 __m256d all4(double x) {
  return _mm256_set1_pd(x);
}
TENSAVG_WIDE4 __m256d add(__m256d x, __m256d y) {
  return _mm256_add_pd(x, y);
}
TENSAVG_WIDE4 __m256d sub(__m256d x, __m256d y) {
  return _mm256_sub_pd(x, y);
}
TENSAVG_WIDE4 __m256d mul(__m256d x, __m256d y) {
  return _mm256_mul_pd(x, y);
}
TENSAVG_WIDE4 __m256d rounded(__m256d x) {
  return _mm256_cvtps_pd(_mm256_cvtpd_ps(x));
}
TENSAVG_WIDE4 __m256d magnitude(__m256d x) {
  return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
}
// The three stages of B, SB, G and SG.
TENSAVG_WIDE4 __m256d stages(__m256d t1, __m256d t2, __m256d t3, __m256d t4, __m256d t5,
                             __m256d t6) {
  __m256d sum = rounded(add(t1, t2));
  sum = rounded(add(add(sum, t3), t4));
  return rounded(add(add(sum, t5), t6));
}

// g++ 12 takes the undefined first values inside its own 512-bit intrinsics
// for uninitialised variables once they are inlined; they are not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TENSAVG_WIDE8 __m512d all8(double x) {
  return _mm512_set1_pd(x);
}
TENSAVG_WIDE8 __m512d add(__m512d x, __m512d y) {
  return _mm512_add_pd(x, y);
}
TENSAVG_WIDE8 __m512d sub(__m512d x, __m512d y) {
  return _mm512_sub_pd(x, y);
}
TENSAVG_WIDE8 __m512d mul(__m512d x, __m512d y) {
  return _mm512_mul_pd(x, y);
}
TENSAVG_WIDE8 __m512d rounded(__m512d x) {
  return _mm512_cvtps_pd(_mm512_cvtpd_ps(x));
}
TENSAVG_WIDE8 __m512d magnitude(__m512d x) {
  return _mm512_abs_pd(x);
}
// The three stages of B, SB, G and SG.
TENSAVG_WIDE8 __m512d stages(__m512d t1, __m512d t2, __m512d t3, __m512d t4, __m512d t5,
                             __m512d t6) {
  __m512d sum = rounded(add(t1, t2));
  sum = rounded(add(add(sum, t3), t4));
  return rounded(add(add(sum, t5), t6));
}

// The round of a walk as the vector walks take it: the two vectors u and v
// whose combinations are the directions, and the axis a with its products.
struct RoundTerms {
  double ux, uy, uz, vx, vy, vz;
  double ax, ay, az, axax, axay, ayay, ayaz, azaz, axaz;
};

RoundTerms RoundOf(Vec3 u, Vec3 v, Vec3 a) {
  const double x = a.x, y = a.y, z = a.z;
  return {u.x, u.y, u.z, v.x, v.y, v.z, x, y, z, x * x, x * y, y * y, y * z, z * z, x * z};
}

// The lanes' w = c u + s v rounded to float, and the squares of R and SR
// around a: CombineVectors and SquaredSpreads. Written once for each width, as
// each is compiled for its own processors.
// The terms of both as 256-bit vectors, made once for the walk: with 16
// registers the loop would otherwise broadcast many of them anew each time.
struct Terms4 {
  __m256d hmxx, mxy, hmyy, myz, hmzz, mxz, mxx, myy, mzz;
  __m256d hsxx, sxy, hsyy, syz, hszz, sxz, sxx, syy, szz;
  __m256d ux, uy, uz, vx, vy, vz;
  __m256d ax, ay, az, axax, axay, ayay, ayaz, azaz, axaz;
};

TENSAVG_WIDE4 Terms4 Broadcast(const MeanTerms& t, const RoundTerms& g) {
  return {all4(t.hmxx), all4(t.mxy),  all4(t.hmyy), all4(t.myz),  all4(t.hmzz), all4(t.mxz),
          all4(t.mxx),  all4(t.myy),  all4(t.mzz),  all4(t.hsxx), all4(t.sxy),  all4(t.hsyy),
          all4(t.syz),  all4(t.hszz), all4(t.sxz),  all4(t.sxx),  all4(t.syy),  all4(t.szz),
          all4(g.ux),   all4(g.uy),   all4(g.uz),   all4(g.vx),   all4(g.vy),   all4(g.vz),
          all4(g.ax),   all4(g.ay),   all4(g.az),   all4(g.axax), all4(g.axay), all4(g.ayay),
          all4(g.ayaz), all4(g.azaz), all4(g.axaz)};
}

TENSAVG_WIDE4 void Squares(const Terms4& k, __m256d c, __m256d s, __m256d& r2, __m256d& sr2) {
  const __m256d ax = k.ax, ay = k.ay, az = k.az;
  const __m256d wx = rounded(add(mul(c, k.ux), mul(s, k.vx)));
  const __m256d wy = rounded(add(mul(c, k.uy), mul(s, k.vy)));
  const __m256d wz = rounded(add(mul(c, k.uz), mul(s, k.vz)));
  const __m256d dxx = sub(mul(wx, wx), k.axax), dxy = sub(mul(wx, wy), k.axay),
                dyy = sub(mul(wy, wy), k.ayay), dyz = sub(mul(wy, wz), k.ayaz),
                dzz = sub(mul(wz, wz), k.azaz), dxz = sub(mul(wz, wx), k.axaz);
  const __m256d cxx = mul(wx, ax), cxy = add(mul(wx, ay), mul(wy, ax)), cyy = mul(wy, ay);
  const __m256d cyz = add(mul(wy, az), mul(wz, ay)), czz = mul(wz, az),
                cxz = add(mul(wz, ax), mul(wx, az));
  const __m256d B = stages(mul(k.hmxx, dxx), mul(k.mxy, dxy), mul(k.hmyy, dyy), mul(k.myz, dyz),
                           mul(k.hmzz, dzz), mul(k.mxz, dxz));
  const __m256d SB =
      stages(mul(k.hsxx, magnitude(dxx)), mul(k.sxy, magnitude(dxy)), mul(k.hsyy, magnitude(dyy)),
             mul(k.syz, magnitude(dyz)), mul(k.hszz, magnitude(dzz)), mul(k.sxz, magnitude(dxz)));
  const __m256d G = stages(mul(k.mxx, cxx), mul(k.mxy, cxy), mul(k.myy, cyy), mul(k.myz, cyz),
                           mul(k.mzz, czz), mul(k.mxz, cxz));
  const __m256d SG =
      stages(mul(k.sxx, magnitude(cxx)), mul(k.sxy, magnitude(cxy)), mul(k.syy, magnitude(cyy)),
             mul(k.syz, magnitude(cyz)), mul(k.szz, magnitude(czz)), mul(k.sxz, magnitude(cxz)));
  r2 = add(mul(G, G), mul(B, B));
  sr2 = add(mul(SG, SG), mul(SB, SB));
}

TENSAVG_WIDE8 void Squares(const MeanTerms& t, const RoundTerms& g, __m512d c, __m512d s,
                           __m512d& r2, __m512d& sr2) {
  const __m512d ax = all8(g.ax), ay = all8(g.ay), az = all8(g.az);
  const __m512d wx = rounded(add(mul(c, all8(g.ux)), mul(s, all8(g.vx))));
  const __m512d wy = rounded(add(mul(c, all8(g.uy)), mul(s, all8(g.vy))));
  const __m512d wz = rounded(add(mul(c, all8(g.uz)), mul(s, all8(g.vz))));
  const __m512d dxx = sub(mul(wx, wx), all8(g.axax)), dxy = sub(mul(wx, wy), all8(g.axay)),
                dyy = sub(mul(wy, wy), all8(g.ayay)), dyz = sub(mul(wy, wz), all8(g.ayaz)),
                dzz = sub(mul(wz, wz), all8(g.azaz)), dxz = sub(mul(wz, wx), all8(g.axaz));
  const __m512d cxx = mul(wx, ax), cxy = add(mul(wx, ay), mul(wy, ax)), cyy = mul(wy, ay);
  const __m512d cyz = add(mul(wy, az), mul(wz, ay)), czz = mul(wz, az),
                cxz = add(mul(wz, ax), mul(wx, az));
  const __m512d B = stages(mul(all8(t.hmxx), dxx), mul(all8(t.mxy), dxy), mul(all8(t.hmyy), dyy),
                           mul(all8(t.myz), dyz), mul(all8(t.hmzz), dzz), mul(all8(t.mxz), dxz));
  const __m512d SB = stages(mul(all8(t.hsxx), magnitude(dxx)), mul(all8(t.sxy), magnitude(dxy)),
                            mul(all8(t.hsyy), magnitude(dyy)), mul(all8(t.syz), magnitude(dyz)),
                            mul(all8(t.hszz), magnitude(dzz)), mul(all8(t.sxz), magnitude(dxz)));
  const __m512d G = stages(mul(all8(t.mxx), cxx), mul(all8(t.mxy), cxy), mul(all8(t.myy), cyy),
                           mul(all8(t.myz), cyz), mul(all8(t.mzz), czz), mul(all8(t.mxz), cxz));
  const __m512d SG = stages(mul(all8(t.sxx), magnitude(cxx)), mul(all8(t.sxy), magnitude(cxy)),
                            mul(all8(t.syy), magnitude(cyy)), mul(all8(t.syz), magnitude(cyz)),
                            mul(all8(t.szz), magnitude(czz)), mul(all8(t.sxz), magnitude(cxz)));
  r2 = add(mul(G, G), mul(B, B));
  sr2 = add(mul(SG, SG), mul(SB, SB));
}

__attribute__((target("avx2"))) void WalkFour(const MeanTerms& t, const CurveSteps& steps, Vec3 u,
                                              Vec3 v, Vec3 a, Walk& out) {
  const Terms4 k = Broadcast(t, RoundOf(u, v, a));
  const __m256d zero = _mm256_setzero_pd(), inf = all4(kInf);
  __m256d lo = inf, hi = all4(-kInf), sum = zero, smallest = inf;
  for (std::size_t j = 0; j < kCurveLanes; j += 4) {
    __m256d r2, sr2;
    Squares(k, _mm256_load_pd(steps.Cosines() + j), _mm256_load_pd(steps.Sines() + j), r2, sr2);
    // r2 is never -0 (a sum of squares), so sr2 / r2 is q wherever sr2 is not 0.
    const __m256d q = _mm256_and_pd(_mm256_cmp_pd(sr2, zero, _CMP_NEQ_UQ), _mm256_div_pd(sr2, r2));
    _mm256_store_pd(out.r2 + j, r2);
    _mm256_store_pd(out.sr2 + j, sr2);
    _mm256_store_pd(out.q + j, q);
    lo = _mm256_min_pd(lo, q);
    hi = _mm256_max_pd(hi, q);
    sum = add(sum, add(r2, sr2));
    smallest =
        _mm256_min_pd(smallest, _mm256_blendv_pd(r2, inf, _mm256_cmp_pd(r2, zero, _CMP_EQ_OQ)));
    smallest =
        _mm256_min_pd(smallest, _mm256_blendv_pd(sr2, inf, _mm256_cmp_pd(sr2, zero, _CMP_EQ_OQ)));
  }
  alignas(32) double l[4], h[4], s[4], m[4];
  _mm256_store_pd(l, lo);
  _mm256_store_pd(h, hi);
  _mm256_store_pd(s, sum);
  _mm256_store_pd(m, smallest);
  out.qMin = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
  out.qMax = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
  out.sure = s[0] + s[1] + s[2] + s[3] <= kSureSquaresHigh &&
             std::min(std::min(m[0], m[1]), std::min(m[2], m[3])) >= kSureSquaresLow;
}

__attribute__((target("avx2"))) std::size_t ScanFour(const Walk& walk, double lowUpTo,
                                                     double highFrom, std::uint16_t* found) {
  const __m256d low = all4(lowUpTo), high = all4(highFrom);
  std::size_t n = 0;
  for (std::size_t j = 0; j < kCurveLanes; j += 4) {
    const __m256d q = _mm256_load_pd(walk.q + j);
    unsigned mask = static_cast<unsigned>(_mm256_movemask_pd(
        _mm256_or_pd(_mm256_cmp_pd(q, low, _CMP_LE_OQ), _mm256_cmp_pd(q, high, _CMP_GE_OQ))));
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t at = j + static_cast<std::size_t>(__builtin_ctz(mask));
      if (at < kCurveStepCount) found[n++] = static_cast<std::uint16_t>(at);
    }
  }
  return n;
}

__attribute__((target("avx512f"))) void WalkEight(const MeanTerms& t, const CurveSteps& steps,
                                                  Vec3 u, Vec3 v, Vec3 a, Walk& out) {
  const RoundTerms g = RoundOf(u, v, a);
  const __m512d zero = _mm512_setzero_pd();
  __m512d lo = all8(kInf), hi = all8(-kInf), sum = zero, smallest = all8(kInf);
  for (std::size_t j = 0; j < kCurveLanes; j += 8) {
    __m512d r2, sr2;
    Squares(t, g, _mm512_load_pd(steps.Cosines() + j), _mm512_load_pd(steps.Sines() + j), r2, sr2);
    // As in WalkFour: the quotient wherever sr2 is not 0, else 0.
    const __mmask8 scattered = _mm512_cmp_pd_mask(sr2, zero, _CMP_NEQ_UQ);
    const __m512d q = _mm512_maskz_div_pd(scattered, sr2, r2);
    _mm512_store_pd(out.r2 + j, r2);
    _mm512_store_pd(out.sr2 + j, sr2);
    _mm512_store_pd(out.q + j, q);
    lo = _mm512_min_pd(lo, q);
    hi = _mm512_max_pd(hi, q);
    sum = add(sum, add(r2, sr2));
    smallest =
        _mm512_mask_min_pd(smallest, _mm512_cmp_pd_mask(r2, zero, _CMP_NEQ_UQ), smallest, r2);
    smallest = _mm512_mask_min_pd(smallest, scattered, smallest, sr2);
  }
  out.qMin = _mm512_reduce_min_pd(lo);
  out.qMax = _mm512_reduce_max_pd(hi);
  out.sure = _mm512_reduce_add_pd(sum) <= kSureSquaresHigh &&
             _mm512_reduce_min_pd(smallest) >= kSureSquaresLow;
}

__attribute__((target("avx512f"))) std::size_t ScanEight(const Walk& walk, double lowUpTo,
                                                         double highFrom, std::uint16_t* found) {
  const __m512d low = all8(lowUpTo), high = all8(highFrom);
  std::size_t n = 0;
  for (std::size_t j = 0; j < kCurveLanes; j += 8) {
    const __m512d q = _mm512_load_pd(walk.q + j);
    unsigned mask = static_cast<unsigned>(_mm512_cmp_pd_mask(q, low, _CMP_LE_OQ) |
                                          _mm512_cmp_pd_mask(q, high, _CMP_GE_OQ));
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t at = j + static_cast<std::size_t>(__builtin_ctz(mask));
      if (at < kCurveStepCount) found[n++] = static_cast<std::uint16_t>(at);
    }
  }
  return n;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

// The walk in direction w = c u + s v of every step, around a.
void WalkRound(const MeanTerms& terms, const SiteMean& mean, const CurveSteps& steps, Vec3 u,
               Vec3 v, Vec3 a, WalkWidth width, Walk& out) {
#if defined(TENSAVG_WIDE_WALKS)
  if (width == WalkWidth::Eight) return WalkEight(terms, steps, u, v, a, out);
  if (width == WalkWidth::Four) return WalkFour(terms, steps, u, v, a, out);
#else
  (void)terms;
  (void)width;
#endif
  WalkPlain(mean, steps, u, v, a, out);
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

// The same over a walk's directions.
void RangeInOrder(const Walk& walk, float& lo, float& hi) {
  for (std::size_t j = 0; j < kCurveStepCount; ++j) {
    const float deg = Degrees(HalfAngle(SpreadAt(walk, j)));
    lo = j > 0 ? std::min(lo, deg) : deg;
    hi = j > 0 ? std::max(hi, deg) : deg;
  }
}

// The range from the keys SR / R, with the arctangent taken only where it can
// decide the result. psi grows with the key (infinite where R = 0 < SR), so
// the extremes of psi are among the directions of extreme key. The library's
// arctangent is within an ulp of the exact one and may therefore put two keys
// of nearly equal arctangent in the wrong order, so every key within a slack
// of an extreme is evaluated: kKeySlack k for a key k up to 1, kKeySlack k^2
// above, over which the exact arctangent changes by at least kKeySlack / 4 of
// itself (up to 1) or kKeySlack / 4 (above): more than 1e5 ulps.
constexpr double kKeySlack = 1e-9;
double KeySlack(double k) {
  return kKeySlack * k * std::max(1.0, k);
}

// The rule over the directions found, in their order, which must hold every
// direction whose key is within the slack of an extreme of all the keys (and
// so the extremes themselves). Every R and SR is finite.
void RangeOfKeys(const Walk& walk, const std::uint16_t* found, std::size_t count, float& lo,
                 float& hi) {
  double kmin = kInf, kmax = -kInf;
  for (std::size_t n = 0; n < count; ++n) {
    const double k = KeyOf(SpreadAt(walk, found[n]));
    kmin = std::min(kmin, k);
    kmax = std::max(kmax, k);
  }
  // An infinite extreme admits only the infinite keys, whose psi is the
  // largest there is.
  const double lowUpTo = std::isinf(kmin) ? kInf : kmin + KeySlack(kmin);
  const double highFrom = std::isinf(kmax) ? kInf : kmax - KeySlack(kmax);
  bool seenLow = false, seenHigh = false;
  for (std::size_t n = 0; n < count; ++n) {
    const Spread d = SpreadAt(walk, found[n]);
    const double k = KeyOf(d);
    if (k > lowUpTo && k < highFrom) continue;
    const float deg = Degrees(HalfAngle(d));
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

// Every direction: where some R or SR is not finite a key may be NaN, and
// each psi is taken in order.
void RangeOfEvery(const Walk& walk, float& lo, float& hi) {
  std::uint16_t every[kCurveStepCount];
  for (std::size_t j = 0; j < kCurveStepCount; ++j) {
    const Spread d = SpreadAt(walk, j);
    if (!std::isfinite(d.R) || !std::isfinite(d.SR)) return RangeInOrder(walk, lo, hi);
    every[j] = static_cast<std::uint16_t>(j);
  }
  RangeOfKeys(walk, every, kCurveStepCount, lo, hi);
}

// The bounds on q = sr2 / r2 outside which no direction is within the key's
// slack of an extreme. Where R and SR are normal floats, each is its square
// root within a float rounding after a double one, and the key is their
// quotient rounded, so key = sqrt(q) (1 + e) with |e| under kQuotientRounding
// (two float roundings and a few double ones). The smallest key is then at
// most sqrt(qMin) (1 + kQuotientRounding), the largest at least
// sqrt(qMax) (1 - kQuotientRounding), and the slack grows with the key (up to
// keys of 5e8; above 1e6 every direction is taken for the largest). The last
// factor covers the roundings of the bounds themselves.
struct QuotientBounds {
  double lowUpTo, highFrom;
};
QuotientBounds BoundsOfQuotients(double qmin, double qmax) {
  constexpr double kQuotientRounding = 1.25e-7;  // 2^-23 and a little
  constexpr double kMargin = 1e-14;
  constexpr double kLargestSlackKey = 1e6;
  QuotientBounds b{kInf, kInf};
  if (!std::isinf(qmin)) {
    const double k = std::sqrt(qmin) * (1 + kQuotientRounding);
    const double root = (k + KeySlack(k)) / (1 - kQuotientRounding);
    b.lowUpTo = root * root * (1 + kMargin);
  }
  if (!std::isinf(qmax)) {
    const double k = std::sqrt(qmax) * (1 - kQuotientRounding);
    if (k > kLargestSlackKey) {
      b.highFrom = 0;
    } else {
      const double root = (k - KeySlack(k)) / (1 + kQuotientRounding);
      b.highFrom = root * root * (1 - kMargin);
    }
  }
  return b;
}

// The range of one walk: the directions whose q is near an extreme are
// found first, and the rule on the keys runs over them alone.
void RangeOfWalk(const Walk& walk, WalkWidth width, float& lo, float& hi) {
  if (!walk.sure) return RangeOfEvery(walk, lo, hi);
  const QuotientBounds b = BoundsOfQuotients(walk.qMin, walk.qMax);
  std::uint16_t found[kCurveStepCount];
  std::size_t count;
#if defined(TENSAVG_WIDE_WALKS)
  if (width == WalkWidth::Eight) {
    count = ScanEight(walk, b.lowUpTo, b.highFrom, found);
  } else if (width == WalkWidth::Four) {
    count = ScanFour(walk, b.lowUpTo, b.highFrom, found);
  } else {
    count = ScanPlain(walk, b.lowUpTo, b.highFrom, found);
  }
#else
  (void)width;
  count = ScanPlain(walk, b.lowUpTo, b.highFrom, found);
#endif
  RangeOfKeys(walk, found, count, lo, hi);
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

WalkWidth WidestWalk() {
#if defined(TENSAVG_WIDE_WALKS)
  if (HasAvx512f()) return WalkWidth::Eight;
  if (HasAvx2()) return WalkWidth::Four;
#endif
  return WalkWidth::Plain;
}

CurveSteps::CurveSteps() {
  steps_.reserve(kCurveStepCount);
  ForEachFloatStep(0.0f, kFullTurn, kCurveStep, [&](float t) {
    steps_.push_back({std::cos(static_cast<double>(t)), std::sin(static_cast<double>(t))});
  });
  assert(steps_.size() == kCurveStepCount);
  for (std::size_t j = 0; j < kCurveLanes; ++j) {
    const Step& t = steps_[j < steps_.size() ? j : 0];
    cosines_[j] = t.c;
    sines_[j] = t.s;
  }
}

CurveSteps::CurveSteps(WithAngleTable) : CurveSteps() {
  angles_.emplace();
}

MeanUncertainty ComputeMeanUncertainty(const SiteMean& mean, const CurveSteps& steps,
                                       WalkWidth width) {
  MeanUncertainty u;
  if (!HasUncertaintyCurves(mean)) return u;
  width = std::min(width, WidestWalk());
  const Vec3& m1 = mean.MeanAxes[0];
  const Vec3& m2 = mean.MeanAxes[1];
  const Vec3& m3 = mean.MeanAxes[2];
  const MeanTerms terms = TermsOf(mean);
  Walk walk;
  const auto curve = [&](Vec3 a, Vec3 b, Vec3 axis, std::vector<CurveDirection>& out) {
    WalkRound(terms, mean, steps, a, b, axis, width, walk);
    const std::vector<CurveSteps::Step>& t = steps.Steps();
    out.reserve(t.size());
    for (std::size_t j = 0; j < t.size(); ++j) {
      out.push_back({CombineVectors(t[j].c, a, t[j].s, b), HalfAngle(SpreadAt(walk, j))});
    }
  };
  curve(m2, m3, m1, u.cone);
  curve(m1, m2, m3, u.band);
  RangeOf(u.cone, u.range.coneMin, u.range.coneMax);
  RangeOf(u.band, u.range.bandMin, u.range.bandMax);
  return u;
}

UncertaintyRange ComputeUncertaintyRange(const SiteMean& mean, const CurveSteps& steps,
                                         WalkWidth width) {
  UncertaintyRange r;
  if (!HasUncertaintyCurves(mean)) return r;
  width = std::min(width, WidestWalk());
  const Vec3& m1 = mean.MeanAxes[0];
  const Vec3& m2 = mean.MeanAxes[1];
  const Vec3& m3 = mean.MeanAxes[2];
  const MeanTerms terms = TermsOf(mean);
  Walk walk;
  WalkRound(terms, mean, steps, m2, m3, m1, width, walk);
  RangeOfWalk(walk, width, r.coneMin, r.coneMax);
  WalkRound(terms, mean, steps, m1, m2, m3, width, walk);
  RangeOfWalk(walk, width, r.bandMin, r.bandMax);
  return r;
}

}  // namespace tensavg
