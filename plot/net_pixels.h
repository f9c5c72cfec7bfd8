// The pixel that a direction lights on the net, worked out without the
// arctangents, sines and cosines of the projection wherever the pixel is
// certain, and through them where it is not.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "platform/display.h"
#include "plot/net.h"
#include "tensor/types.h"

namespace tensavg {

// Pixels of downward directions under one pixel mapping.
class NetPixels {
 public:
  explicit NetPixels(const PixelMapping& mapping);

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

  // Whether quick pixels are tried at all under this mapping.
  bool Quick() const { return quick_; }
  // For a world point known to lie within kWorldBound of a net point q:
  // true with the pixel of q as DrawPoint lights it when that is certain.
  bool QuickPointPixel(double x, double y, std::optional<Pixel>& pixel) const;

  // The pixel of a net point, as DrawPoint lights it.
  std::optional<Pixel> PointPixel(NetPoint at) const {
    if (!Drawable(at)) return std::nullopt;
    return mapping_.PixelOf(at.x, at.y);
  }

  // Farthest the exact chain's world point lies from the quick one, in world
  // units, for any direction the quick way takes.
  static constexpr double kWorldBound = 5e-7;

 private:
  PixelMapping mapping_;
  bool quick_ = false;
  // Pixels per world unit, signed as the mapping's.
  double columnScale_ = 0, rowScale_ = 0;
  // Pixel positions this close to a half pixel go the exact way.
  double columnMargin_ = 0, rowMargin_ = 0;
};

}  // namespace tensavg
