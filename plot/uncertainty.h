// The uncertainty cone of the mean maximum axis and the band of the mean
// K1-K2 plane.
#pragma once

#include <functional>
#include <vector>

#include "platform/display.h"
#include "plot/net.h"
#include "tensor/site_mean.h"

namespace tensavg {

// Half-angle in radians (0 to pi/4) in direction w around the unit axis a.
float UncertaintyAngle(const SiteMean& mean, Vec3 w, Vec3 a);

// Smallest and largest half-angle, in degrees, over the 721 directions of
// each curve. All zero when no curve is drawn.
struct UncertaintyRange {
  float coneMin = 0, coneMax = 0, bandMin = 0, bandMax = 0;
};
UncertaintyRange UncertaintyRanges(const SiteMean& mean);

// The cosine and sine of every step t of the curves (0 to 2 pi by half a
// degree, in float), the same for both curves and every mean: kept by a caller
// that works out many means, they are taken only once.
class CurveSteps {
 public:
  CurveSteps();
  struct Step {
    double c, s;
  };
  const std::vector<Step>& Steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
};
UncertaintyRange UncertaintyRanges(const SiteMean& mean, const CurveSteps& steps);

// Nothing unless the mean holds more than one sample and its tensor,
// deviations and axes are finite. Cone in the mean's AxisColour, band in its
// PlaneColour; both white when the mean has no shape.
void DrawMeanUncertainty(Display& display, const SiteMean& mean);

// Whether the mean has curves: more than one sample, finite values.
bool HasUncertaintyCurves(const SiteMean& mean);

enum class UncertaintyCurve { Cone, Band };
struct CurvePoint {
  UncertaintyCurve curve;
  float psi;    // radians
  NetPoint at;  // where the dot goes; may be off any finite position
};
// Every point of the two curves in drawing order, 721 for the cone and then
// 721 for the band; none when the mean has no curves.
void ForEachUncertaintyPoint(const SiteMean& mean,
                             const std::function<void(const CurvePoint&)>& point);

}  // namespace tensavg
