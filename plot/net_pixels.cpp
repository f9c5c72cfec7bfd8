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
// vector out of the usual (not finite, far from unit length, vertical, or
// below the horizontal) goes the exact way too.
#include "plot/net_pixels.h"

#include <cmath>

#include "tensor/directions.h"

namespace tensavg {

namespace {

// How many times the error bound a pixel coordinate must keep from a half
// pixel; about 1/1000 pixel under the program's window.
constexpr double kSafety = 8;
// Beyond this margin nearly every dot would go the exact way: none is tried.
constexpr double kLargestMargin = 0.25;
// Lengths for which the bound above holds with float's normal numbers.
constexpr double kShortest = 1.0 / 1024, kLongest = 1024;
constexpr double kSmallestHorizontal = 1e-30;

// Unrounded pixel coordinates beyond this go the exact way, so that the
// rounding below stays within long's range.
constexpr double kLargestPosition = 1e9;

// The nearest integer to v, when v lies farther than `margin` from a
// half-integer (so that no tie can arise and any rule of rounding to the
// nearest agrees with the mapping's); false otherwise.
bool RoundClear(double v, double margin, long& nearest) {
  if (!(std::fabs(v) < kLargestPosition)) return false;
  const double t = v + 0.5;
  long k = static_cast<long>(t);  // towards zero
  if (t < static_cast<double>(k)) --k;
  const double above = t - static_cast<double>(k);  // in [0, 1)
  if (above <= margin || above >= 1 - margin) return false;
  nearest = k;
  return true;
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
  const double x = p.x, y = p.y, z = p.z;
  // Below the horizontal (z < 0) is for the exact chain; -0 counts as level,
  // as its inclination of -0 does.
  if (!(z >= 0)) return false;
  const double h2 = x * x + y * y;
  const double n = std::sqrt(h2 + z * z);
  if (!(n >= kShortest && n <= kLongest && h2 >= kSmallestHorizontal * kSmallestHorizontal)) {
    return false;
  }
  const double inverse = 1 / std::sqrt(n * (n + z));
  // The mapping's arithmetic with its division taken as a product: a few
  // units in the last place of a pixel position, far inside the margin.
  const double column = (y * inverse - mapping_.left) * columnScale_;
  const double row = (mapping_.top - x * inverse) * rowScale_;
  long c = 0, r = 0;
  if (!RoundClear(column, columnMargin_, c) || !RoundClear(row, rowMargin_, r)) return false;
  if (c >= 0 && c < kScreenWidth && r >= 0 && r < kScreenHeight) {
    pixel = Pixel{static_cast<int>(c), static_cast<int>(r)};
  } else {
    pixel.reset();
  }
  return true;
}

}  // namespace tensavg
