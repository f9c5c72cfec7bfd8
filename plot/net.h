// The equal-area stereonet: projection of a direction to its point on the
// net, pixel sizes in world units, and the empty net.
#pragma once

#include <cmath>

#include "platform/display.h"
#include "tensor/float_steps.h"

namespace tensavg {

struct NetPoint {
  float x = 0, y = 0;
};

// Lower-hemisphere equal-area projection; an upward direction is mirrored in
// the horizontal plane.
NetPoint ProjectToNet(float declination, float inclination);
// The two halves of ProjectToNet, for many points sharing an inclination or a
// declination: the distance from the centre for an inclination, and the point
// at that distance along a declination given by its cosine and sine (those of
// declination * kDegToRad in double).
double NetRadius(float inclination);
NetPoint NetPointAt(double radius, double cosDeclination, double sinDeclination);
// World x length of n pixel columns, and world y length of n pixel rows
// counted downwards (negative under the program's window).
float PixelWidth(const Display& display, float n);
float PixelHeight(const Display& display, float n);

void DrawNetFrame(Display& display);

// Whether a net point can be drawn: both coordinates finite.
inline bool Drawable(NetPoint p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace tensavg
