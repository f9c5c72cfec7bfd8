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
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tensor/directions.h"

namespace tensavg {

namespace {

// How many times the error bound a pixel coordinate must keep from a half
// pixel; about 1/1000 pixel under the program's window.
constexpr double kSafety = 8;
// Beyond this margin nearly every dot would go the exact way: none is tried.
constexpr double kLargestMargin = 0.25;
// The squared horizontal lengths taken: h stays a normal float, so that its
// rounding to float is relative.
constexpr double kSmallestHorizontal2 = 1e-60, kLargestHorizontal2 = 1e60;
// Pixel positions beyond this go the exact way: the rounding below needs
// them well under 2^51.
constexpr double kLargestPosition = 1e9;
// Adding and then taking away 1.5 * 2^52 rounds a double of magnitude below
// 2^51 to the nearest integer (in the default rounding mode).
constexpr double kRoundingShift = 6755399441055744.0;

// The quick position of one direction, and whether it is certain.
struct QuickPosition {
  double column, row;
  bool certain;
};

// The rounded pixel position of a world point in double, and whether it is
// farther than the margins from a half pixel (within them, either side may
// be the exact chain's). Inlined into the loops over many directions, which
// are slower by a fifth when it is called.
[[gnu::always_inline]] inline QuickPosition QuickPointPosition(double x, double y, const PixelMapping& mapping,
                                 double columnScale, double rowScale, double columnMargin,
                                 double rowMargin) {
  // The mapping's arithmetic with its division taken as a product: a few
  // units in the last place of a pixel position, far inside the margin.
  const double column = (x - mapping.left) * columnScale;
  const double row = (mapping.top - y) * rowScale;
  const double c = (column + kRoundingShift) - kRoundingShift;
  const double r = (row + kRoundingShift) - kRoundingShift;
  const bool certain =
      (std::fabs(column) < kLargestPosition) & (std::fabs(row) < kLargestPosition) &
      (std::fabs(column - c) < 0.5 - columnMargin) & (std::fabs(row - r) < 0.5 - rowMargin);
  return {c, r, certain};
}

// The two square roots and the division of a direction's world point:
// 1 / sqrt(n (n + |z|)) with n = |p|. |z|: an upward direction is worked out
// too, and then not taken. The squares of floats are exact in double.
double InverseRadius(const Vec3& p) {
  const double x = p.x, y = p.y, up = std::fabs(p.z);
  const double n = std::sqrt(x * x + y * y + up * up);
  return 1 / std::sqrt(n * (n + up));
}

// InverseRadius of each of `count` directions. Two at a time where the
// processor has two-lane doubles: its square root and division are correctly
// rounded like the scalar ones, so every value is the same.
void InverseRadii(const Vec3* p, std::size_t count, double* inverse) {
  std::size_t k = 0;
#if defined(__SSE2__)
  for (; k + 2 <= count; k += 2) {
    const __m128d x = _mm_set_pd(p[k + 1].x, p[k].x);
    const __m128d y = _mm_set_pd(p[k + 1].y, p[k].y);
    const __m128d up = _mm_set_pd(std::fabs(p[k + 1].z), std::fabs(p[k].z));
    const __m128d n = _mm_sqrt_pd(
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)), _mm_mul_pd(up, up)));
    const __m128d root = _mm_sqrt_pd(_mm_mul_pd(n, _mm_add_pd(n, up)));
    _mm_storeu_pd(inverse + k, _mm_div_pd(_mm_set1_pd(1.0), root));
  }
#endif
  for (; k < count; ++k) inverse[k] = InverseRadius(p[k]);
}

// Written without branches (each test is an operand of &), so that a loop
// over it runs the arithmetic of many directions at once. `inverse` is the
// direction's InverseRadius.
[[gnu::always_inline]] inline QuickPosition QuickPositionOf(const Vec3& p, double inverse, const PixelMapping& mapping,
                              double columnScale, double rowScale, double columnMargin,
                              double rowMargin) {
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

std::optional<Pixel> OnScreen(const QuickPosition& q) {
  if (q.column >= 0 && q.column <= kScreenWidth - 1 && q.row >= 0 && q.row <= kScreenHeight - 1) {
    return Pixel{static_cast<int>(q.column), static_cast<int>(q.row)};
  }
  return std::nullopt;
}

}  // namespace

NetPixels::NetPixels(const PixelMapping& mapping) : mapping_(mapping) {
  if (!mapping_.usable) return;
  columnScale_ = (kScreenWidth - 1) / mapping_.width;
  rowScale_ = (kScreenHeight - 1) / mapping_.height;
  columnMargin_ = kSafety * kWorldBound * std::fabs(columnScale_);
  rowMargin_ = kSafety * kWorldBound * std::fabs(rowScale_);
  quick_ = columnMargin_ < kLargestMargin && rowMargin_ < kLargestMargin;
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

bool NetPixels::QuickPointPixel(double x, double y, std::optional<Pixel>& pixel) const {
  if (!quick_) return false;
  const QuickPosition q =
      QuickPointPosition(x, y, mapping_, columnScale_, rowScale_, columnMargin_, rowMargin_);
  if (!q.certain) return false;
  pixel = OnScreen(q);
  return true;
}

void NetPixels::DownwardPixels(std::span<const Vec3> directions,
                               std::span<std::optional<Pixel>> pixels) const {
  // Runs of this many directions at a time, held on the stack.
  constexpr std::size_t kRun = 64;
  QuickPosition quick[kRun];
  double inverse[kRun];
  for (std::size_t first = 0; first < directions.size(); first += kRun) {
    const std::size_t count = std::min(kRun, directions.size() - first);
    const Vec3* p = directions.data() + first;
    InverseRadii(p, count, inverse);
    for (std::size_t k = 0; k < count; ++k) {
      quick[k] = QuickPositionOf(p[k], inverse[k], mapping_, columnScale_, rowScale_,
                                 columnMargin_, rowMargin_);
    }
    for (std::size_t k = 0; k < count; ++k) {
      std::optional<Pixel>& pixel = pixels[first + k];
      if (quick_ && quick[k].certain) {
        pixel = OnScreen(quick[k]);
      } else if (ClearlyUpward(p[k])) {
        pixel.reset();
      } else {
        pixel = ExactDownwardPixel(p[k]);
      }
    }
  }
}

}  // namespace tensavg
