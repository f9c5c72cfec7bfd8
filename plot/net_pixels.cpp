// The exact chain from a float vector p = (x, y, z) to its pixel:
// h = float(sqrt(x^2 + y^2)), I = float(atan(z / h) in degrees),
// D = float(declination in degrees), r = sin((90 - |I|) / 2) / sin(45), the
// world point (float(r sin D), float(r cos D)), then the pixel mapping with
// its rounding to the nearest pixel.
//
// Without the roundings, sin I = |z| / n with n = |p|, so
// r = sqrt(1 - |z| / n) = h / sqrt(n (n + |z|)), and sin D = y / h,
// cos D = x / h: the world point is (y, x) / sqrt(n (n + |z|)), two square
// roots and a division in double, with no cancellation near the vertical.
//
// How far the exact chain's world point can lie from that one, in world
// units (r <= 1, every term below for the worst case):
//   D rounded to float, 0 <= D <= 360 degrees: 2^-16 degrees, 2.7e-7 rad,
//     moving the point by r times that;
//   h rounded to float moves atan(z / h) by at most 2^-25 rad (3.0e-8), and I
//     rounded to float (|I| <= 90) by 2^-18 degrees (6.7e-8 rad); r moves by
//     at most 1 / (2 sin 45) = 0.71 times their sum: 6.8e-8;
//   each world coordinate rounded to float (|x| < 2): 6.0e-8;
//   the program's twelve-decimal pi, the maths library and the double
//     arithmetic of both chains: below 1e-11.
// In all under 4e-7, and NetPixels::kWorldBound is 5e-7. The quick pixel is
// taken only when both unrounded pixel coordinates lie farther than
// kSafety * kWorldBound (in pixels) from a half pixel, the only place where
// rounding to the nearest pixel changes its answer; whether the pixel is on
// the screen is then decided on the same rounded pixel by both chains. A
// vector out of the usual (not finite, vertical, with a horizontal length
// outside float's normal numbers, or below the horizontal) goes the exact
// way too.
#include "plot/net_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/cpu_features.h"
#include "tensor/directions.h"

namespace tensavg {

using quick_pixels::kLargestPosition;
using quick_pixels::kRoundingShift;
using quick_pixels::OnScreen;
using quick_pixels::QuickPointPosition;
using quick_pixels::QuickPosition;

namespace {

// How many times the error bound a pixel coordinate must keep from a half
// pixel; about 1/1000 pixel under the program's window.
constexpr double kSafety = 8;
// Beyond this margin nearly every dot would go the exact way: none is tried.
constexpr double kLargestMargin = 0.25;
// The squared horizontal lengths taken: h stays a normal float, so that its
// rounding to float is relative.
constexpr double kSmallestHorizontal2 = 1e-60, kLargestHorizontal2 = 1e60;

// The two square roots and the division of a direction's world point:
// 1 / sqrt(n (n + |z|)) with n = |p|. |z|: an upward direction is worked out
// too, and then not taken. The squares of floats are exact in double.
double InverseRadius(const Vec3& p) {
  const double x = p.x, y = p.y, up = std::fabs(p.z);
  const double n = std::sqrt(x * x + y * y + up * up);
  return 1 / std::sqrt(n * (n + up));
}

// Written without branches (each test is an operand of &), so that a loop
// over it runs the arithmetic of many directions at once. `inverse` is the
// direction's InverseRadius.
[[gnu::always_inline]] inline QuickPosition QuickPositionOf(const Vec3& p, double inverse,
                                                            const PixelMapping& mapping,
                                                            double columnScale, double rowScale,
                                                            double columnMargin, double rowMargin) {
  const double x = p.x, y = p.y, z = p.z;
  const double h2 = x * x + y * y;
  // The mapping's arithmetic with its division taken as a product: a few
  // units in the last place of a pixel position, far inside the margin.
  QuickPosition q = QuickPointPosition(y * inverse, x * inverse, mapping, columnScale, rowScale,
                                       columnMargin, rowMargin);
  // Below the horizontal (z < 0) is for the exact chain; -0 counts as level,
  // as its inclination of -0 does.
  q.certain &= (z >= 0) & (h2 >= kSmallestHorizontal2) & (h2 <= kLargestHorizontal2);
  return q;
}

// What every direction of a run shares.
struct QuickTerms {
  double left, top, columnScale, rowScale;
  // A pixel position closer than 0.5 - slack to a whole pixel is certain.
  double columnSlack, rowSlack;
};

// QuickPositionOf and OnScreen for directions [k, count) one at a time.
void QuickTail(const Vec3* p, std::size_t k, std::size_t count, const PixelMapping& mapping,
               const QuickTerms& t, double columnMargin, double rowMargin, QuickRun& run) {
  for (; k < count; ++k) {
    const QuickPosition q = QuickPositionOf(p[k], InverseRadius(p[k]), mapping, t.columnScale,
                                            t.rowScale, columnMargin, rowMargin);
    run.columns[k] = q.column;
    run.rows[k] = q.row;
    if (!q.certain) continue;
    run.sure |= std::uint64_t{1} << k;
    if (OnScreen(q)) run.shown |= std::uint64_t{1} << k;
  }
}

#if defined(__SSE2__)
// The same two directions at a time in two-lane doubles, from k on while two
// are left; returns where it stopped. Every operation is correctly rounded
// like the scalar one and every comparison is false on NaN like the scalar
// one, so each lane's answer is the same. No branches: the square roots and
// divisions of successive pairs overlap.
std::size_t QuickPairs(const Vec3* p, std::size_t k, std::size_t count, const QuickTerms& t,
                       QuickRun& run) {
  const __m128d sign = _mm_set1_pd(-0.0);
  const __m128d left = _mm_set1_pd(t.left), top = _mm_set1_pd(t.top);
  const __m128d columnScale = _mm_set1_pd(t.columnScale), rowScale = _mm_set1_pd(t.rowScale);
  const __m128d columnSlack = _mm_set1_pd(t.columnSlack), rowSlack = _mm_set1_pd(t.rowSlack);
  const __m128d shift = _mm_set1_pd(kRoundingShift), largest = _mm_set1_pd(kLargestPosition);
  const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0);
  const __m128d smallest2 = _mm_set1_pd(kSmallestHorizontal2);
  const __m128d largest2 = _mm_set1_pd(kLargestHorizontal2);
  const __m128d lastColumn = _mm_set1_pd(kScreenWidth - 1);
  const __m128d lastRow = _mm_set1_pd(kScreenHeight - 1);
  const auto magnitude = [&](__m128d v) { return _mm_andnot_pd(sign, v); };
  for (; k + 2 <= count; k += 2) {
    const __m128d x = _mm_set_pd(p[k + 1].x, p[k].x);
    const __m128d y = _mm_set_pd(p[k + 1].y, p[k].y);
    const __m128d z = _mm_set_pd(p[k + 1].z, p[k].z);
    const __m128d up = magnitude(z);
    const __m128d h2 = _mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y));
    const __m128d n = _mm_sqrt_pd(_mm_add_pd(h2, _mm_mul_pd(up, up)));
    const __m128d inverse = _mm_div_pd(one, _mm_sqrt_pd(_mm_mul_pd(n, _mm_add_pd(n, up))));
    const __m128d column = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(y, inverse), left), columnScale);
    const __m128d row = _mm_mul_pd(_mm_sub_pd(top, _mm_mul_pd(x, inverse)), rowScale);
    const __m128d c = _mm_sub_pd(_mm_add_pd(column, shift), shift);
    const __m128d r = _mm_sub_pd(_mm_add_pd(row, shift), shift);
    __m128d sure =
        _mm_and_pd(_mm_cmplt_pd(magnitude(column), largest), _mm_cmplt_pd(magnitude(row), largest));
    sure = _mm_and_pd(sure, _mm_cmplt_pd(magnitude(_mm_sub_pd(column, c)), columnSlack));
    sure = _mm_and_pd(sure, _mm_cmplt_pd(magnitude(_mm_sub_pd(row, r)), rowSlack));
    sure = _mm_and_pd(sure, _mm_cmpge_pd(z, zero));
    sure = _mm_and_pd(sure, _mm_and_pd(_mm_cmpge_pd(h2, smallest2), _mm_cmple_pd(h2, largest2)));
    const __m128d onScreen =
        _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(c, zero), _mm_cmple_pd(c, lastColumn)),
                   _mm_and_pd(_mm_cmpge_pd(r, zero), _mm_cmple_pd(r, lastRow)));
    _mm_store_pd(run.columns + k, c);
    _mm_store_pd(run.rows + k, r);
    run.sure |= static_cast<std::uint64_t>(_mm_movemask_pd(sure)) << k;
    run.shown |= static_cast<std::uint64_t>(_mm_movemask_pd(_mm_and_pd(sure, onScreen))) << k;
  }
  return k;
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TENSAVG_WIDE_QUICK_RUN 1
// The helpers of QuickQuads, compiled for the same processors and inlined.
#define TENSAVG_WIDE inline __attribute__((target("avx2"), always_inline))
TENSAVG_WIDE __m256d Magnitude(__m256d v) {
  return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
}
TENSAVG_WIDE __m256d Less(__m256d a, __m256d b) {
  return _mm256_cmp_pd(a, b, _CMP_LT_OQ);
}
TENSAVG_WIDE __m256d AtMost(__m256d a, __m256d b) {
  return _mm256_cmp_pd(a, b, _CMP_LE_OQ);
}
TENSAVG_WIDE __m256d AtLeast(__m256d a, __m256d b) {
  return _mm256_cmp_pd(a, b, _CMP_GE_OQ);
}
// The terms of QuickTerms in 256-bit vectors, and the constants of the quick
// way.
struct WideTerms {
  __m256d left, top, columnScale, rowScale, columnSlack, rowSlack;
};
TENSAVG_WIDE WideTerms Widened(const QuickTerms& t) {
  return {_mm256_set1_pd(t.left),     _mm256_set1_pd(t.top),         _mm256_set1_pd(t.columnScale),
          _mm256_set1_pd(t.rowScale), _mm256_set1_pd(t.columnSlack), _mm256_set1_pd(t.rowSlack)};
}
// QuickPositionOf and OnScreen for four directions whose components (floats)
// are x, y, z: the same operations lane by lane, without fused multiply-adds.
// Sets the rounded positions and the lanes' sure and shown bits.
TENSAVG_WIDE void QuickLanes(__m256d x, __m256d y, __m256d z, const WideTerms& t, __m256d& c,
                             __m256d& r, int& sureBits, int& shownBits) {
  const __m256d shift = _mm256_set1_pd(kRoundingShift);
  const __m256d largest = _mm256_set1_pd(kLargestPosition);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d up = Magnitude(z);
  const __m256d h2 = _mm256_add_pd(_mm256_mul_pd(x, x), _mm256_mul_pd(y, y));
  const __m256d n = _mm256_sqrt_pd(_mm256_add_pd(h2, _mm256_mul_pd(up, up)));
  const __m256d inverse =
      _mm256_div_pd(_mm256_set1_pd(1.0), _mm256_sqrt_pd(_mm256_mul_pd(n, _mm256_add_pd(n, up))));
  const __m256d column =
      _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(y, inverse), t.left), t.columnScale);
  const __m256d row = _mm256_mul_pd(_mm256_sub_pd(t.top, _mm256_mul_pd(x, inverse)), t.rowScale);
  c = _mm256_sub_pd(_mm256_add_pd(column, shift), shift);
  r = _mm256_sub_pd(_mm256_add_pd(row, shift), shift);
  __m256d sure = _mm256_and_pd(Less(Magnitude(column), largest), Less(Magnitude(row), largest));
  sure = _mm256_and_pd(sure, Less(Magnitude(_mm256_sub_pd(column, c)), t.columnSlack));
  sure = _mm256_and_pd(sure, Less(Magnitude(_mm256_sub_pd(row, r)), t.rowSlack));
  sure = _mm256_and_pd(sure, AtLeast(z, zero));
  sure = _mm256_and_pd(sure, _mm256_and_pd(AtLeast(h2, _mm256_set1_pd(kSmallestHorizontal2)),
                                           AtMost(h2, _mm256_set1_pd(kLargestHorizontal2))));
  const __m256d onScreen =
      _mm256_and_pd(_mm256_and_pd(AtLeast(c, zero), AtMost(c, _mm256_set1_pd(kScreenWidth - 1))),
                    _mm256_and_pd(AtLeast(r, zero), AtMost(r, _mm256_set1_pd(kScreenHeight - 1))));
  sureBits = _mm256_movemask_pd(sure);
  shownBits = _mm256_movemask_pd(_mm256_and_pd(sure, onScreen));
}
// Stores the answers of QuickLanes for directions k to k + 3.
TENSAVG_WIDE void StoreLanes(std::size_t k, __m256d c, __m256d r, int sureBits, int shownBits,
                             QuickRun& run) {
  _mm256_store_pd(run.columns + k, c);
  _mm256_store_pd(run.rows + k, r);
  run.sure |= static_cast<std::uint64_t>(sureBits) << k;
  run.shown |= static_cast<std::uint64_t>(shownBits) << k;
}
#undef TENSAVG_WIDE

// QuickPointPosition and OnScreen for the world points (x[k], y[k]) four at a
// time, on processors with 256-bit vectors (the caller asks): the same
// operations lane by lane.
__attribute__((target("avx2"))) std::size_t QuickPointQuads(const double* x, const double* y,
                                                            std::size_t count,
                                                            const QuickTerms& terms,
                                                            QuickRun& run) {
  const WideTerms t = Widened(terms);
  const __m256d shift = _mm256_set1_pd(kRoundingShift);
  const __m256d largest = _mm256_set1_pd(kLargestPosition);
  const __m256d zero = _mm256_setzero_pd();
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m256d column =
        _mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(x + k), t.left), t.columnScale);
    const __m256d row = _mm256_mul_pd(_mm256_sub_pd(t.top, _mm256_loadu_pd(y + k)), t.rowScale);
    const __m256d c = _mm256_sub_pd(_mm256_add_pd(column, shift), shift);
    const __m256d r = _mm256_sub_pd(_mm256_add_pd(row, shift), shift);
    __m256d sure = _mm256_and_pd(Less(Magnitude(column), largest), Less(Magnitude(row), largest));
    sure = _mm256_and_pd(sure, Less(Magnitude(_mm256_sub_pd(column, c)), t.columnSlack));
    sure = _mm256_and_pd(sure, Less(Magnitude(_mm256_sub_pd(row, r)), t.rowSlack));
    const __m256d onScreen = _mm256_and_pd(
        _mm256_and_pd(AtLeast(c, zero), AtMost(c, _mm256_set1_pd(kScreenWidth - 1))),
        _mm256_and_pd(AtLeast(r, zero), AtMost(r, _mm256_set1_pd(kScreenHeight - 1))));
    StoreLanes(k, c, r, _mm256_movemask_pd(sure), _mm256_movemask_pd(_mm256_and_pd(sure, onScreen)),
               run);
  }
  return k;
}

// QuickPairs four directions at a time, on processors with 256-bit vectors
// (the caller asks).
__attribute__((target("avx2"))) std::size_t QuickQuads(const Vec3* p, std::size_t k,
                                                       std::size_t count, const QuickTerms& terms,
                                                       QuickRun& run) {
  const WideTerms t = Widened(terms);
  for (; k + 4 <= count; k += 4) {
    const __m256d x = _mm256_cvtps_pd(_mm_set_ps(p[k + 3].x, p[k + 2].x, p[k + 1].x, p[k].x));
    const __m256d y = _mm256_cvtps_pd(_mm_set_ps(p[k + 3].y, p[k + 2].y, p[k + 1].y, p[k].y));
    const __m256d z = _mm256_cvtps_pd(_mm_set_ps(p[k + 3].z, p[k + 2].z, p[k + 1].z, p[k].z));
    __m256d c, r;
    int sure, shown;
    QuickLanes(x, y, z, t, c, r, sure, shown);
    StoreLanes(k, c, r, sure, shown, run);
  }
  return k;
}

// The same for the directions PlanePoint(s[k], c[k], s1, s2), worked out and
// rounded to float lane by lane as PlanePoint does; the lanes that are
// ClearlyUpward get their bit in `upward`.
__attribute__((target("avx2"))) std::size_t QuickPlaneQuads(const double* s, const double* c,
                                                            std::size_t k, std::size_t count,
                                                            const Vec3& s1, const Vec3& s2,
                                                            const QuickTerms& terms,
                                                            QuickRun& run) {
  const WideTerms t = Widened(terms);
  const __m256d s1x = _mm256_set1_pd(s1.x), s1y = _mm256_set1_pd(s1.y);
  const __m256d s1z = _mm256_set1_pd(s1.z), s2x = _mm256_set1_pd(s2.x);
  const __m256d s2y = _mm256_set1_pd(s2.y), s2z = _mm256_set1_pd(s2.z);
  const __m128 small = _mm_set1_ps(kClearlyUpwardHorizontal);
  const __m128 minusSmall = _mm_set1_ps(-kClearlyUpwardHorizontal);
  for (; k + 4 <= count; k += 4) {
    const __m256d st = _mm256_loadu_pd(s + k), ct = _mm256_loadu_pd(c + k);
    const __m128 xf =
        _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(st, s1x), _mm256_mul_pd(ct, s2x)));
    const __m128 yf =
        _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(st, s1y), _mm256_mul_pd(ct, s2y)));
    const __m128 zf =
        _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(st, s1z), _mm256_mul_pd(ct, s2z)));
    const __m128 upward =
        _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(zf, _mm_setzero_ps()),
                              _mm_and_ps(_mm_cmplt_ps(xf, small), _mm_cmpgt_ps(xf, minusSmall))),
                   _mm_and_ps(_mm_cmplt_ps(yf, small), _mm_cmpgt_ps(yf, minusSmall)));
    const int upwardBits = _mm_movemask_ps(upward);
    run.upward |= static_cast<std::uint64_t>(upwardBits) << k;
    // Half of a trace is upward, in one stretch: four upward lanes light nothing and need no
    // quick answer.
    if (upwardBits == 0xF) continue;
    __m256d column, row;
    int sure, shown;
    QuickLanes(_mm256_cvtps_pd(xf), _mm256_cvtps_pd(yf), _mm256_cvtps_pd(zf), t, column, row, sure,
               shown);
    StoreLanes(k, column, row, sure, shown, run);
  }
  return k;
}
#endif

}  // namespace

NetPixels::NetPixels(const PixelMapping& mapping, NetLanes lanes) : mapping_(mapping) {
  if (!mapping_.usable) return;
  columnScale_ = (kScreenWidth - 1) / mapping_.width;
  rowScale_ = (kScreenHeight - 1) / mapping_.height;
  columnMargin_ = kSafety * kWorldBound * std::fabs(columnScale_);
  rowMargin_ = kSafety * kWorldBound * std::fabs(rowScale_);
  quick_ = columnMargin_ < kLargestMargin && rowMargin_ < kLargestMargin;
#if defined(__x86_64__)
  wide_ = lanes == NetLanes::Widest && HasAvx2();
#else
  (void)lanes;
#endif
}

std::optional<Pixel> NetPixels::ExactDownwardPixel(const Vec3& p) const {
  if (ClearlyUpward(p)) return std::nullopt;
  const float i = VectorInclination(p);
  if (!(i >= 0)) return std::nullopt;
  return PointPixel(ProjectToNet(VectorDeclination(p), i));
}

bool NetPixels::QuickDownwardPixel(const Vec3& p, std::optional<Pixel>& pixel) const {
  if (!quick_) return false;
  const QuickPosition q = QuickPositionOf(p, InverseRadius(p), mapping_, columnScale_, rowScale_,
                                          columnMargin_, rowMargin_);
  if (!q.certain) return false;
  pixel = OnScreen(q);
  return true;
}

void NetPixels::QuickAnswers(const Vec3* p, std::size_t count, QuickRun& run) const {
  run.sure = run.shown = 0;
  if (!quick_) return;
  const QuickTerms terms{mapping_.left, mapping_.top,        columnScale_,
                         rowScale_,     0.5 - columnMargin_, 0.5 - rowMargin_};
  std::size_t k = 0;
#if defined(TENSAVG_WIDE_QUICK_RUN)
  if (wide_) k = QuickQuads(p, k, count, terms, run);
#endif
#if defined(__SSE2__)
  k = QuickPairs(p, k, count, terms, run);
#endif
  QuickTail(p, k, count, mapping_, terms, columnMargin_, rowMargin_, run);
}

void NetPixels::QuickPlaneAnswers(const double* s, const double* c, std::size_t count,
                                  const Vec3& s1, const Vec3& s2, QuickRun& run) const {
  run.sure = run.shown = run.upward = 0;
  std::size_t k = 0;
#if defined(TENSAVG_WIDE_QUICK_RUN)
  if (quick_ && wide_) {
    const QuickTerms terms{mapping_.left, mapping_.top,        columnScale_,
                           rowScale_,     0.5 - columnMargin_, 0.5 - rowMargin_};
    k = QuickPlaneQuads(s, c, k, count, s1, s2, terms, run);
  }
#endif
  if (k == count) return;
  // The rest as directions.
  Vec3 p[QuickRun::kRun];
  for (std::size_t j = k; j < count; ++j) {
    p[j] = PlanePoint(s[j], c[j], s1, s2);
    if (ClearlyUpward(p[j])) run.upward |= std::uint64_t{1} << j;
  }
  QuickRun rest;
  QuickAnswers(p + k, count - k, rest);
  run.sure |= rest.sure << k;
  run.shown |= rest.shown << k;
  std::copy(rest.columns, rest.columns + (count - k), run.columns + k);
  std::copy(rest.rows, rest.rows + (count - k), run.rows + k);
}

void NetPixels::QuickPointAnswers(const double* x, const double* y, std::size_t count,
                                  QuickRun& run) const {
  run.sure = run.shown = 0;
  if (!quick_) return;
  std::size_t k = 0;
#if defined(TENSAVG_WIDE_QUICK_RUN)
  if (wide_) {
    const QuickTerms terms{mapping_.left, mapping_.top,        columnScale_,
                           rowScale_,     0.5 - columnMargin_, 0.5 - rowMargin_};
    k = QuickPointQuads(x, y, count, terms, run);
  }
#endif
  for (; k < count; ++k) {
    const QuickPosition q = QuickPointPosition(x[k], y[k], mapping_, columnScale_, rowScale_,
                                               columnMargin_, rowMargin_);
    run.columns[k] = q.column;
    run.rows[k] = q.row;
    if (!q.certain) continue;
    run.sure |= std::uint64_t{1} << k;
    if (OnScreen(q)) run.shown |= std::uint64_t{1} << k;
  }
}

void NetPixels::DownwardPixels(std::span<const Vec3> directions,
                               std::span<std::optional<Pixel>> pixels) const {
  std::fill(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(directions.size()),
            std::nullopt);
  ForEachDownwardPixel(directions, [&](std::size_t k, Pixel pixel) { pixels[k] = pixel; });
}

}  // namespace tensavg
