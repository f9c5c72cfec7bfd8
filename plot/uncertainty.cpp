// How well the mean axes are determined by the spread of the samples' tensors.
//
// For a unit axis a and a unit direction w at right angles to it, the mean
// tensor restricted to their plane has principal values whose half-difference
// is R = sqrt(G^2 + B^2): B is half the difference of the tensor's values
// along w and along a, G its coupling between them. SR is the same quantity
// with every component moved by its standard deviation, which bounds the
// change of the restricted tensor to first order. psi = atan(SR / R) / 2 is
// then the largest turn of the principal direction within that plane.
//
// The cone puts a dot at angle psi from m1 towards w for w all round m1; the
// band puts one at angle psi off the mean K1-K2 plane for w all round it.
#include "plot/uncertainty.h"

#include <algorithm>
#include <cmath>

#include "plot/sample_marks.h"
#include "tensor/constants.h"
#include "tensor/directions.h"

namespace tensavg {

namespace {

// u * a + v * b, each component rounded to float.
Vec3 Combine(double u, const Vec3& a, double v, const Vec3& b) {
  return {static_cast<float>(u * a.x + v * b.x), static_cast<float>(u * a.y + v * b.y),
          static_cast<float>(u * a.z + v * b.z)};
}

// The three stages of B, SB, G and SG: two terms each, the partial sum rounded
// to float after every stage.
float ThreeStages(double t1, double t2, double t3, double t4, double t5, double t6) {
  float s = static_cast<float>(t1 + t2);
  s = static_cast<float>(s + t3 + t4);
  return static_cast<float>(s + t5 + t6);
}

}  // namespace

float UncertaintyAngle(const SiteMean& mean, Vec3 w, Vec3 a) {
  const Tensor6& m = mean.MeanTensor;
  const Tensor6& s = mean.ComponentDeviations;
  const double wx = w.x, wy = w.y, wz = w.z;
  const double ax = a.x, ay = a.y, az = a.z;

  // Differences of the squares and products of w and of a.
  const double dxx = wx * wx - ax * ax, dxy = wx * wy - ax * ay, dyy = wy * wy - ay * ay;
  const double dyz = wy * wz - ay * az, dzz = wz * wz - az * az, dxz = wz * wx - ax * az;
  // Products of w with a.
  const double cxx = wx * ax, cxy = wx * ay + wy * ax, cyy = wy * ay;
  const double cyz = wy * az + wz * ay, czz = wz * az, cxz = wz * ax + wx * az;

  const float B = ThreeStages(0.5 * m.xx * dxx, m.xy * dxy, 0.5 * m.yy * dyy, m.yz * dyz,
                              0.5 * m.zz * dzz, m.xz * dxz);
  const float SB =
      ThreeStages(0.5 * s.xx * std::fabs(dxx), s.xy * std::fabs(dxy), 0.5 * s.yy * std::fabs(dyy),
                  s.yz * std::fabs(dyz), 0.5 * s.zz * std::fabs(dzz), s.xz * std::fabs(dxz));
  const float G =
      ThreeStages(m.xx * cxx, m.xy * cxy, m.yy * cyy, m.yz * cyz, m.zz * czz, m.xz * cxz);
  const float SG = ThreeStages(s.xx * std::fabs(cxx), s.xy * std::fabs(cxy), s.yy * std::fabs(cyy),
                               s.yz * std::fabs(cyz), s.zz * std::fabs(czz), s.xz * std::fabs(cxz));

  const float R =
      static_cast<float>(std::sqrt(static_cast<double>(G) * G + static_cast<double>(B) * B));
  const float SR =
      static_cast<float>(std::sqrt(static_cast<double>(SG) * SG + static_cast<double>(SB) * SB));
  float psi;
  if (R != 0) {
    psi = static_cast<float>(std::atan(static_cast<double>(SR) / R));
  } else {
    // The restricted tensor is isotropic: any scatter may turn its axis by
    // the full half-angle.
    const double sign = SR > 0 ? 1.0 : (SR < 0 ? -1.0 : 0.0);
    psi = static_cast<float>(sign * kPi / 2);
  }
  return psi / 2;
}

bool HasUncertaintyCurves(const SiteMean& mean) {
  return mean.Valid() && mean.Defined && IsFinite(mean.MeanTensor) &&
         IsFinite(mean.ComponentDeviations) && IsFinite(mean.MeanAxes[0]) &&
         IsFinite(mean.MeanAxes[1]) && IsFinite(mean.MeanAxes[2]);
}

namespace {

// The walk shared by the drawing and the ranges: for every direction w of
// both curves, in drawing order, visit(curve, psi, w). The dot's position is
// left to the visitor (CurvePointAt), which the ranges never need.
template <class Visit>
void WalkUncertaintyCurves(const SiteMean& mean, const CurveSteps& steps, Visit&& visit) {
  if (!HasUncertaintyCurves(mean)) return;
  const Vec3& m1 = mean.MeanAxes[0];
  const Vec3& m2 = mean.MeanAxes[1];
  const Vec3& m3 = mean.MeanAxes[2];
  for (const CurveSteps::Step& t : steps.Steps()) {
    const Vec3 w = Combine(t.c, m2, t.s, m3);
    visit(UncertaintyCurve::Cone, UncertaintyAngle(mean, w, m1), w);
  }
  for (const CurveSteps::Step& t : steps.Steps()) {
    const Vec3 w = Combine(t.c, m1, t.s, m2);
    visit(UncertaintyCurve::Band, UncertaintyAngle(mean, w, m3), w);
  }
}

// Where the dot of direction w goes: at psi from m1 towards w on the cone, at
// psi off the K1-K2 plane on the band. Both curves stay in the lower
// hemisphere: an upward point is replaced by its opposite, so a cone that
// crosses the horizontal goes on from the far edge of the net.
NetPoint CurvePointAt(const SiteMean& mean, UncertaintyCurve curve, float psi, const Vec3& w) {
  const double s = std::sin(static_cast<double>(psi));
  const double c = std::cos(static_cast<double>(psi));
  Vec3 p = curve == UncertaintyCurve::Cone ? Combine(s, w, c, mean.MeanAxes[0])
                                           : Combine(c, w, s, mean.MeanAxes[2]);
  if (p.z < 0) p = {-p.x, -p.y, -p.z};
  const Direction d = VectorToDirection(p);
  return ProjectToNet(d.D, d.I);
}

}  // namespace

CurveSteps::CurveSteps() {
  ForEachFloatStep(0.0f, kFullTurn, kCurveStep, [&](float t) {
    steps_.push_back({std::cos(static_cast<double>(t)), std::sin(static_cast<double>(t))});
  });
}

void ForEachUncertaintyPoint(const SiteMean& mean,
                             const std::function<void(const CurvePoint&)>& point) {
  if (!HasUncertaintyCurves(mean)) return;
  WalkUncertaintyCurves(mean, CurveSteps(), [&](UncertaintyCurve curve, float psi, const Vec3& w) {
    point({curve, psi, CurvePointAt(mean, curve, psi, w)});
  });
}

UncertaintyRange UncertaintyRanges(const SiteMean& mean) {
  if (!HasUncertaintyCurves(mean)) return {};
  return UncertaintyRanges(mean, CurveSteps());
}

UncertaintyRange UncertaintyRanges(const SiteMean& mean, const CurveSteps& steps) {
  UncertaintyRange r;
  bool seenCone = false, seenBand = false;
  WalkUncertaintyCurves(mean, steps, [&](UncertaintyCurve curve, float psi, const Vec3&) {
    const float deg = static_cast<float>(static_cast<double>(psi) * kRadToDeg);
    float& lo = curve == UncertaintyCurve::Cone ? r.coneMin : r.bandMin;
    float& hi = curve == UncertaintyCurve::Cone ? r.coneMax : r.bandMax;
    bool& seen = curve == UncertaintyCurve::Cone ? seenCone : seenBand;
    lo = seen ? std::min(lo, deg) : deg;
    hi = seen ? std::max(hi, deg) : deg;
    seen = true;
  });
  return r;
}

void DrawMeanUncertainty(Display& display, const SiteMean& mean) {
  const int coneColour = mean.shape ? AxisColour(*mean.shape) : kDefaultColour;
  const int bandColour = mean.shape ? PlaneColour(*mean.shape) : kDefaultColour;
  if (!HasUncertaintyCurves(mean)) return;
  WalkUncertaintyCurves(mean, CurveSteps(), [&](UncertaintyCurve curve, float psi, const Vec3& w) {
    const NetPoint at = CurvePointAt(mean, curve, psi, w);
    if (!Drawable(at)) return;
    display.DrawPoint(at.x, at.y, curve == UncertaintyCurve::Cone ? coneColour : bandColour);
  });
}

}  // namespace tensavg
