// The equal-area stereonet: projection of a direction to its point on the
// net, pixel sizes in world units, and the empty net.
#pragma once

#include "platform/display.h"

namespace tensavg {

struct NetPoint {
  float x = 0, y = 0;
};

// Lower-hemisphere equal-area projection; an upward direction is mirrored in
// the horizontal plane.
NetPoint ProjectToNet(float declination, float inclination);
// World x length of n pixel columns, and world y length of n pixel rows
// counted downwards (negative under the program's window).
float PixelWidth(const Display& display, float n);
float PixelHeight(const Display& display, float n);

void DrawNetFrame(Display& display);

}  // namespace tensavg
