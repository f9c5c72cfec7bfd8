// The pixel that a direction lights on the net, worked out without the
// arctangents, sines and cosines of the projection wherever the pixel is
// certain, and through them where it is not.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/display.h"
#include "plot/net.h"
#include "tensor/directions.h"
#include "tensor/types.h"

namespace tensavg {

// The quick way's pieces, shared by the runs of directions and the points
// of the dashes.
namespace quick_pixels {

// Pixel positions beyond this go the exact way: the rounding below needs
// them well under 2^51.
inline constexpr double kLargestPosition = 1e9;
// Adding and then taking away 1.5 * 2^52 rounds a double of magnitude below
// 2^51 to the nearest integer (in the default rounding mode).
inline constexpr double kRoundingShift = 6755399441055744.0;

// The quick position of one direction, and whether it is certain.
struct QuickPosition {
  double column, row;
  bool certain;
};

// The rounded pixel position of a world point in double, and whether it is
// farther than the margins from a half pixel (within them, either side may
// be the exact chain's). Inlined into the loops over many directions, which
// are slower by a fifth when it is called.
[[gnu::always_inline]] inline QuickPosition QuickPointPosition(double x, double y,
                                                               const PixelMapping& mapping,
                                                               double columnScale, double rowScale,
                                                               double columnMargin,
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

// The pixel of a certain position, when it is on the screen.
inline std::optional<Pixel> OnScreen(const QuickPosition& q) {
  if (q.column >= 0 && q.column <= kScreenWidth - 1 && q.row >= 0 && q.row <= kScreenHeight - 1) {
    return Pixel{static_cast<int>(q.column), static_cast<int>(q.row)};
  }
  return std::nullopt;
}

}  // namespace quick_pixels

// The direction sin t * s1 + cos t * s2 of a plane's trace from the sine st
// and cosine ct of t: each component worked out in double and rounded to
// float.
inline Vec3 PlanePoint(double st, double ct, const Vec3& s1, const Vec3& s2) {
  return {static_cast<float>(st * s1.x + ct * s2.x), static_cast<float>(st * s1.y + ct * s2.y),
          static_cast<float>(st * s1.z + ct * s2.z)};
}

// The quick answers for a run of at most kRun directions: bit k of `sure` is
// set when direction k's quick pixel is certain, bit k of `shown` when it is
// also on the screen, at (columns[k], rows[k]).
struct QuickRun {
  static constexpr std::size_t kRun = 64;
  static_assert(kRun <= 64, "a bit for each direction of a run");
  std::uint64_t sure = 0, shown = 0;
  // For the directions of a plane's trace: bit k set when direction k is
  // ClearlyUpward.
  std::uint64_t upward = 0;
  alignas(32) double columns[kRun];
  alignas(32) double rows[kRun];
};

// The lowest `count` bits set (count at most 64).
constexpr std::uint64_t LowBits(std::size_t count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// How many directions the quick way takes at once: as many as the processor
// allows, or two (any x86-64), which tests ask for to check both.
enum class NetLanes { Widest, Two };

// Pixels of downward directions under one pixel mapping.
class NetPixels {
 public:
  explicit NetPixels(const PixelMapping& mapping, NetLanes lanes = NetLanes::Widest);

  // For a direction whose VectorInclination is at least zero (upward ones
  // give nothing): the pixel that DrawPoint lights for
  // ProjectToNet(VectorDeclination(p), VectorInclination(p)), if any. Always
  // the same as ExactDownwardPixel.
  std::optional<Pixel> DownwardPixel(const Vec3& p) const {
    std::optional<Pixel> pixel;
    if (QuickDownwardPixel(p, pixel)) return pixel;
    return ExactDownwardPixel(p);
  }
  // The same through the projection's own arithmetic.
  std::optional<Pixel> ExactDownwardPixel(const Vec3& p) const;
  // The quick answer alone: true with `pixel` set when it is certain, false
  // when the direction needs the exact chain.
  bool QuickDownwardPixel(const Vec3& p, std::optional<Pixel>& pixel) const;
  // DownwardPixel of each direction, in order, into `pixels` (as long as
  // `directions`). The quick positions of the run are worked out first in a
  // loop without branches, so that the square roots and divisions of
  // successive directions overlap; the exact chain then takes the unsure ones.
  void DownwardPixels(std::span<const Vec3> directions,
                      std::span<std::optional<Pixel>> pixels) const;
  // The same as emit(k, pixel) for each direction k that lights a pixel, in
  // order.
  template <class Emit>
  void ForEachDownwardPixel(std::span<const Vec3> directions, Emit&& emit) const;
  // ForEachDownwardPixel of the directions PlanePoint(s[k], c[k], s1, s2)
  // that are not ClearlyUpward, each worked out once.
  template <class Emit>
  void ForEachPlanePixel(std::span<const double> s, std::span<const double> c, const Vec3& s1,
                         const Vec3& s2, Emit&& emit) const;

  // Whether quick pixels are tried at all under this mapping.
  bool Quick() const { return quick_; }
  // Whether work on directions goes four at a time (NetLanes::Widest on a
  // processor with 256-bit vectors).
  bool Wide() const { return wide_; }
  // QuickPointPixel of the world points (x[k], y[k]) for `count` of them (at
  // most QuickRun::kRun) as a run's quick answers, four at a time where the
  // processor allows.
  void QuickPointAnswers(const double* x, const double* y, std::size_t count, QuickRun& run) const;
  // For a world point known to lie within kWorldBound of a net point q:
  // true with the pixel of q as DrawPoint lights it when that is certain.
  bool QuickPointPixel(double x, double y, std::optional<Pixel>& pixel) const {
    if (!quick_) return false;
    const quick_pixels::QuickPosition q = quick_pixels::QuickPointPosition(
        x, y, mapping_, columnScale_, rowScale_, columnMargin_, rowMargin_);
    if (!q.certain) return false;
    pixel = quick_pixels::OnScreen(q);
    return true;
  }

  // The pixel of a net point, as DrawPoint lights it.
  std::optional<Pixel> PointPixel(NetPoint at) const {
    if (!Drawable(at)) return std::nullopt;
    return mapping_.PixelOf(at.x, at.y);
  }

  // Farthest the exact chain's world point lies from the quick one, in world
  // units, for any direction the quick way takes.
  static constexpr double kWorldBound = 5e-7;

 private:
  // The quick answers of `count` directions (at most QuickRun::kRun), worked
  // out in a loop without branches so that the square roots and divisions
  // of successive directions overlap.
  void QuickAnswers(const Vec3* p, std::size_t count, QuickRun& run) const;
  // The same for PlanePoint(s[k], c[k], s1, s2), with their upward bits.
  void QuickPlaneAnswers(const double* s, const double* c, std::size_t count, const Vec3& s1,
                         const Vec3& s2, QuickRun& run) const;

  PixelMapping mapping_;
  bool quick_ = false;
  // Whether the processor takes four directions at a time.
  bool wide_ = false;
  // Pixels per world unit, signed as the mapping's.
  double columnScale_ = 0, rowScale_ = 0;
  // Pixel positions this close to a half pixel go the exact way.
  double columnMargin_ = 0, rowMargin_ = 0;
};

template <class Emit>
void NetPixels::ForEachDownwardPixel(std::span<const Vec3> directions, Emit&& emit) const {
  QuickRun run;
  for (std::size_t first = 0; first < directions.size(); first += QuickRun::kRun) {
    const std::size_t count = std::min(QuickRun::kRun, directions.size() - first);
    const Vec3* p = directions.data() + first;
    QuickAnswers(p, count, run);
    // The directions that light a pixel for sure and those that need the
    // exact chain, in order.
    for (std::uint64_t left = run.shown | (~run.sure & LowBits(count)); left != 0;
         left &= left - 1) {
      const auto k = static_cast<std::size_t>(std::countr_zero(left));
      if (run.shown >> k & 1) {
        emit(first + k, Pixel{static_cast<int>(run.columns[k]), static_cast<int>(run.rows[k])});
      } else if (!ClearlyUpward(p[k])) {
        if (const std::optional<Pixel> pixel = ExactDownwardPixel(p[k])) emit(first + k, *pixel);
      }
    }
  }
}

template <class Emit>
void NetPixels::ForEachPlanePixel(std::span<const double> s, std::span<const double> c,
                                  const Vec3& s1, const Vec3& s2, Emit&& emit) const {
  QuickRun run;
  for (std::size_t first = 0; first < s.size(); first += QuickRun::kRun) {
    const std::size_t count = std::min(QuickRun::kRun, s.size() - first);
    QuickPlaneAnswers(s.data() + first, c.data() + first, count, s1, s2, run);
    for (std::uint64_t left = run.shown | (~(run.sure | run.upward) & LowBits(count)); left != 0;
         left &= left - 1) {
      const auto k = static_cast<std::size_t>(std::countr_zero(left));
      if (run.shown >> k & 1) {
        emit(first + k, Pixel{static_cast<int>(run.columns[k]), static_cast<int>(run.rows[k])});
      } else {
        const Vec3 p = PlanePoint(s[first + k], c[first + k], s1, s2);
        if (const std::optional<Pixel> pixel = ExactDownwardPixel(p)) emit(first + k, *pixel);
      }
    }
  }
}

}  // namespace tensavg
