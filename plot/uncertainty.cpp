#include "plot/uncertainty.h"

#include <cmath>

#include "plot/sample_marks.h"
#include "tensor/directions.h"

namespace tensavg {

namespace {

NetPoint CurvePointAt(const SiteMean& mean, UncertaintyCurve curve, const CurveDirection& d) {
  const double s = std::sin(static_cast<double>(d.psi));
  const double c = std::cos(static_cast<double>(d.psi));
  Vec3 p = curve == UncertaintyCurve::Cone ? CombineVectors(s, d.w, c, mean.MeanAxes[0])
                                           : CombineVectors(c, d.w, s, mean.MeanAxes[2]);
  if (p.z < 0) p = {-p.x, -p.y, -p.z};
  const Direction at = VectorToDirection(p);
  return ProjectToNet(at.D, at.I);
}

}  // namespace

std::vector<CurvePoint> UncertaintyCurvePoints(const SiteMean& mean,
                                               const MeanUncertainty& uncertainty) {
  std::vector<CurvePoint> points;
  points.reserve(uncertainty.cone.size() + uncertainty.band.size());
  for (const CurveDirection& d : uncertainty.cone) {
    points.push_back(
        {UncertaintyCurve::Cone, d.psi, CurvePointAt(mean, UncertaintyCurve::Cone, d)});
  }
  for (const CurveDirection& d : uncertainty.band) {
    points.push_back(
        {UncertaintyCurve::Band, d.psi, CurvePointAt(mean, UncertaintyCurve::Band, d)});
  }
  return points;
}

void DrawMeanUncertainty(Display& display, const SiteMean& mean,
                         const MeanUncertainty& uncertainty) {
  const int coneColour = mean.shape ? AxisColour(*mean.shape) : kDefaultColour;
  const int bandColour = mean.shape ? PlaneColour(*mean.shape) : kDefaultColour;
  for (const CurvePoint& p : UncertaintyCurvePoints(mean, uncertainty)) {
    if (!Drawable(p.at)) continue;
    display.DrawPoint(p.at.x, p.at.y, p.curve == UncertaintyCurve::Cone ? coneColour : bandColour);
  }
}

}  // namespace tensavg
