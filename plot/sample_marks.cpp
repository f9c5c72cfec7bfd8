// A sample on the net: the lower half of the trace of its K1-K2 plane, a dash
// along K1 in geographic coordinates, a second dash along K1 in the sample's
// own frame, and a 3 x 3 pixel square at K1.
//
// The specimen frame is reached from geographic coordinates by a turn of
// -Orient1 followed by a tilt of -Orient2; one RotateDirection with turn
// Orient1 and tilt Orient2 brings a direction back.
#include "plot/sample_marks.h"

#include <cmath>

#include "tensor/constants.h"
#include "tensor/directions.h"

namespace tensavg {

int AxisColour(FabricShape shape) {
  return shape == FabricShape::Oblate ? kDarkGrey : kWhite;
}

int PlaneColour(FabricShape shape) {
  return shape == FabricShape::Prolate ? kDarkGrey : kWhite;
}

namespace {

// sin t * s1 + cos t * s2, each component rounded to float.
Vec3 PlanePoint(float t, const Vec3& s1, const Vec3& s2) {
  const double st = std::sin(static_cast<double>(t));
  const double ct = std::cos(static_cast<double>(t));
  return {static_cast<float>(st * s1.x + ct * s2.x), static_cast<float>(st * s1.y + ct * s2.y),
          static_cast<float>(st * s1.z + ct * s2.z)};
}

// The dash loops: declination outer, inclination inner, both bounds fixed
// before their loop.
template <class F>
void ForEachDashStep(float d0, float halfWidth, float e0, F&& f) {
  const float dLast = d0 + halfWidth;
  const float eFirst = e0 - kDashHalfHeight;
  const float eLast = e0 + kDashHalfHeight;
  ForEachFloatStep(d0 - halfWidth, dLast, kDashStep, [&](float d) {
    ForEachFloatStep(eFirst, eLast, kDashStep, [&](float e) { f(d, e); });
  });
}

}  // namespace

void ForEachSampleDot(const Sample& sample, const SampleParams& params,
                      const std::function<void(const SampleDot&)>& dot) {
  if (!sample.Selected || !params.shape) return;
  const SampleTensorResult tensor = SampleTensor(sample.ani);
  if (!tensor.Defined) return;
  const int axisColour = AxisColour(*params.shape);
  const int planeColour = PlaneColour(*params.shape);
  const auto emit = [&](SampleMark mark, float d, float i, int colour) {
    if (!(i >= 0)) return;
    const NetPoint at = ProjectToNet(d, i);
    if (Drawable(at)) dot({mark, at, colour});
  };

  // Each direction of the plane comes round twice (p at t + pi is -p); only
  // the downward half is drawn.
  ForEachFloatStep(0.0f, kFullTurn, kTraceStep, [&](float t) {
    const Direction p = VectorToDirection(PlanePoint(t, tensor.s1, tensor.s2));
    emit(SampleMark::Trace, p.D, p.I, planeColour);
  });

  const Measurement& m = sample.ani;
  ForEachDashStep(m.D1, kGeographicDashHalfWidth, m.I1,
                  [&](float d, float e) { emit(SampleMark::GeographicDash, d, e, axisColour); });

  float dSpecimen = m.D1, iSpecimen = m.I1;
  RotateDirection(dSpecimen, iSpecimen, -sample.Orient1, 0.0f);
  RotateDirection(dSpecimen, iSpecimen, 0.0f, -sample.Orient2);
  ForEachDashStep(dSpecimen, kSpecimenDashHalfWidth, iSpecimen, [&](float d, float e) {
    RotateDirection(d, e, sample.Orient1, sample.Orient2);
    emit(SampleMark::SpecimenDash, d, e, axisColour);
  });
}

void PlotSample(Display& display, const Sample& sample, const SampleParams& params) {
  ForEachSampleDot(sample, params,
                   [&](const SampleDot& d) { display.DrawPoint(d.at.x, d.at.y, d.colour); });

  // No test on the sign of I1: an upward K1 is placed mirrored, as the
  // projection places it.
  const NetPoint k1 = ProjectToNet(sample.ani.D1, sample.ani.I1);
  if (!Drawable(k1)) return;
  const float w = PixelWidth(display, kSquareHalfSize);
  const float h = PixelHeight(display, kSquareHalfSize);
  display.DrawLine(k1.x + w, k1.y + h, k1.x - w, k1.y - h, kDefaultColour, LineMode::FilledBox);
}

}  // namespace tensavg
