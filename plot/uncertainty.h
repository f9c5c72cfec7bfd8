// The uncertainty cone of the mean maximum axis and the band of the mean
// K1-K2 plane, drawn on the net from the half-angles of the site's result.
#pragma once

#include <vector>

#include "platform/display.h"
#include "plot/net.h"
#include "site/uncertainty.h"
#include "tensor/site_mean.h"

namespace tensavg {

enum class UncertaintyCurve { Cone, Band };
struct CurvePoint {
  UncertaintyCurve curve;
  float psi;    // radians
  NetPoint at;  // where the dot goes; may be off any finite position
};
// Every point of the two curves in drawing order: the cone's then the band's,
// one for each direction of `uncertainty` (worked out for `mean`). The cone's
// point lies at psi from m1 towards w, the band's at psi off the K1-K2 plane;
// an upward point is replaced by its opposite, so a cone that crosses the
// horizontal goes on from the far edge of the net.
std::vector<CurvePoint> UncertaintyCurvePoints(const SiteMean& mean,
                                               const MeanUncertainty& uncertainty);

// Draws the drawable points of UncertaintyCurvePoints: the cone in the mean's
// AxisColour, the band in its PlaneColour, both white when the mean has no
// shape. Nothing when the mean has no curves.
void DrawMeanUncertainty(Display& display, const SiteMean& mean,
                         const MeanUncertainty& uncertainty);

}  // namespace tensavg
