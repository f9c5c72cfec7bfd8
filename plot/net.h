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
bool Drawable(NetPoint p);

// The loop of a real-valued variable on the net: f(v) for v = first, then v
// plus step added in float, while v does not exceed last (fixed before the
// loop). Returns the number of values visited. Where the step is too small
// to change the running value (a declination of 1E30, say), the loop stops
// instead of running for ever.
template <class F>
int ForEachFloatStep(float first, float last, float step, F&& f) {
  int count = 0;
  for (float v = first; v <= last;) {
    f(v);
    ++count;
    const float next = v + step;
    if (!(next > v)) break;
    v = next;
  }
  return count;
}

}  // namespace tensavg
