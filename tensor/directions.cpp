// Direction conversions and rotations.
//
// Every formula is evaluated in double from the float inputs and rounded to
// float once, when its result is stored. Angles are converted with the
// twelve-decimal pi of constants.h, so DirectionToVector(90, 0, 1) has an x of
// about 3.97e-13 rather than 0; results agree with the rest of the program
// only if no more exact pi is used anywhere.
#include "tensor/directions.h"

#include <cmath>

#include "tensor/constants.h"

namespace tensavg {

namespace {

Vec3 ScaledVector(const AngleTrig& d, const AngleTrig& i, double r) {
  return {static_cast<float>(r * d.c * i.c), static_cast<float>(r * d.s * i.c),
          static_cast<float>(r * i.s)};
}

}  // namespace

AngleTrig::AngleTrig(float degrees) {
  const double a = degrees * kDegToRad;
  c = std::cos(a);
  s = std::sin(a);
}

Vec3 DirectionToVector(float D, float I, float R) {
  return ScaledVector(AngleTrig(D), AngleTrig(I), R);
}

float VectorDeclination(Vec3 v) {
  const double x = v.x, y = v.y;
  // The one-argument arctangent gives -90..90 degrees; the quadrant comes from
  // the signs. A declination just below 360 may round to exactly 360 in float.
  double d = 0;
  if (x > 0) {
    d = std::atan(y / x) * kRadToDeg;
    if (y < 0) d += 360;
  } else if (x < 0) {
    d = std::atan(y / x) * kRadToDeg + 180;
  } else {
    d = y > 0 ? 90 : (y < 0 ? 270 : 0);
  }
  return static_cast<float>(d);
}

float VectorInclination(Vec3 v) {
  const double x = v.x, y = v.y, z = v.z;
  // The horizontal length is a stored float: it is rounded before it is
  // compared with zero and divided by.
  const float h = static_cast<float>(std::sqrt(x * x + y * y));
  double inc = 0;
  if (h == 0) {
    inc = z > 0 ? 90 : (z < 0 ? -90 : 0);
  } else {
    inc = std::atan(z / h) * kRadToDeg;
  }
  return static_cast<float>(inc);
}

Direction VectorToDirection(Vec3 v) {
  const double x = v.x, y = v.y, z = v.z;
  return {VectorDeclination(v), VectorInclination(v),
          static_cast<float>(std::sqrt(x * x + y * y + z * z))};
}

void RotatePair(float& u, float& v, float angleDegrees) {
  // The angle in radians stays double; it is part of the two formulas.
  RotatePairBy(u, v, AngleTrig(angleDegrees));
}

void RotateDirection(float& D, float& I, float turn, float tilt) {
  DirectionRotation(turn, tilt).Apply(D, I);
}

DirectionRotation::DirectionRotation(float turn, float tilt) : tilt_(tilt), turn_(-turn) {}

void DirectionRotation::Apply(float& D, float& I) const {
  Apply(AngleTrig(D), AngleTrig(I), D, I);
}

void DirectionRotation::Apply(const AngleTrig& d, const AngleTrig& i, float& D, float& I) const {
  const Vec3 w = TurnedVector(d, i);
  D = VectorDeclination(w);
  I = VectorInclination(w);
}

}  // namespace tensavg
