#include "plot/uncertainty.h"

#include <cmath>
#include <optional>
#include <vector>

#include "plot/net_pixels.h"
#include "plot/sample_marks.h"
#include "tensor/directions.h"

namespace tensavg {

namespace {

// The curve's direction for d, turned downward when it points up.
Vec3 CurveVectorAt(const SiteMean& mean, UncertaintyCurve curve, const CurveDirection& d) {
  const double s = std::sin(static_cast<double>(d.psi));
  const double c = std::cos(static_cast<double>(d.psi));
  Vec3 p = curve == UncertaintyCurve::Cone ? CombineVectors(s, d.w, c, mean.MeanAxes[0])
                                           : CombineVectors(c, d.w, s, mean.MeanAxes[2]);
  if (p.z < 0) p = {-p.x, -p.y, -p.z};
  return p;
}

NetPoint CurvePointAt(const SiteMean& mean, UncertaintyCurve curve, const CurveDirection& d) {
  const Direction at = VectorToDirection(CurveVectorAt(mean, curve, d));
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
  // Every curve vector is downward (or not finite, and drawn nowhere), so the
  // pixel its point lights is its NetPixels::DownwardPixel: the points of
  // UncertaintyCurvePoints drawn with DrawPoint, without their arctangents and
  // projection wherever the pixel is certain.
  std::vector<Vec3> vectors;
  vectors.reserve(uncertainty.cone.size() + uncertainty.band.size());
  for (const CurveDirection& d : uncertainty.cone) {
    vectors.push_back(CurveVectorAt(mean, UncertaintyCurve::Cone, d));
  }
  for (const CurveDirection& d : uncertainty.band) {
    vectors.push_back(CurveVectorAt(mean, UncertaintyCurve::Band, d));
  }
  std::vector<std::optional<Pixel>> pixels(vectors.size());
  NetPixels(display.Mapping()).DownwardPixels(vectors, pixels);
  for (std::size_t k = 0; k < pixels.size(); ++k) {
    if (pixels[k])
      display.DrawPixel(*pixels[k], k < uncertainty.cone.size() ? coneColour : bandColour);
  }
}

}  // namespace tensavg
