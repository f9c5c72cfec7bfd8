// The uncertainty cone of the mean maximum axis and the band of the mean
// K1-K2 plane.
#pragma once

#include "platform/display.h"
#include "tensor/site_mean.h"

namespace tensavg {

// Half-angle in radians (0 to pi/4) in direction w around the unit axis a.
float UncertaintyAngle(const SiteMean& mean, Vec3 w, Vec3 a);

// Smallest and largest half-angle, in degrees, over the 721 directions of
// each curve.
struct UncertaintyRange {
  float coneMin = 0, coneMax = 0, bandMin = 0, bandMax = 0;
};
UncertaintyRange UncertaintyRanges(const SiteMean& mean);

void DrawMeanUncertainty(Display& display, const SiteMean& mean);

}  // namespace tensavg
