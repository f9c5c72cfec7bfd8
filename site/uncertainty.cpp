// How well the mean axes are determined by the spread of the samples' tensors.
//
// For a unit axis a and a unit direction w at right angles to it, the mean
// tensor restricted to their plane has principal values whose half-difference
// is R = sqrt(G^2 + B^2): B is half the difference of the tensor's values
// along w and along a, G its coupling between them. SR is the same quantity
// with every component moved by its standard deviation, which bounds the
// change of the restricted tensor to first order. psi = atan(SR / R) / 2 is
// then the largest turn of the principal direction within that plane.
#include "site/uncertainty.h"

#include <algorithm>
#include <cmath>

#include "tensor/constants.h"
#include "tensor/directions.h"
#include "tensor/float_steps.h"

namespace tensavg {

namespace {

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

CurveSteps::CurveSteps() {
  ForEachFloatStep(0.0f, kFullTurn, kCurveStep, [&](float t) {
    steps_.push_back({std::cos(static_cast<double>(t)), std::sin(static_cast<double>(t))});
  });
}

namespace {

// Smallest and largest psi of a curve, in degrees.
void RangeOf(const std::vector<CurveDirection>& curve, float& lo, float& hi) {
  bool seen = false;
  for (const CurveDirection& d : curve) {
    const float deg = static_cast<float>(static_cast<double>(d.psi) * kRadToDeg);
    lo = seen ? std::min(lo, deg) : deg;
    hi = seen ? std::max(hi, deg) : deg;
    seen = true;
  }
}

}  // namespace

MeanUncertainty ComputeMeanUncertainty(const SiteMean& mean, const CurveSteps& steps) {
  MeanUncertainty u;
  if (!HasUncertaintyCurves(mean)) return u;
  const Vec3& m1 = mean.MeanAxes[0];
  const Vec3& m2 = mean.MeanAxes[1];
  const Vec3& m3 = mean.MeanAxes[2];
  u.cone.reserve(steps.Steps().size());
  u.band.reserve(steps.Steps().size());
  for (const CurveSteps::Step& t : steps.Steps()) {
    const Vec3 w = CombineVectors(t.c, m2, t.s, m3);
    u.cone.push_back({w, UncertaintyAngle(mean, w, m1)});
  }
  for (const CurveSteps::Step& t : steps.Steps()) {
    const Vec3 w = CombineVectors(t.c, m1, t.s, m2);
    u.band.push_back({w, UncertaintyAngle(mean, w, m3)});
  }
  RangeOf(u.cone, u.range.coneMin, u.range.coneMax);
  RangeOf(u.band, u.range.bandMin, u.range.bandMax);
  return u;
}

}  // namespace tensavg
