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

Vec3 DirectionToVector(float D, float I, float R) {
  const double d = D * kDegToRad;
  const double i = I * kDegToRad;
  const double r = R;
  return {static_cast<float>(r * std::cos(d) * std::cos(i)),
          static_cast<float>(r * std::sin(d) * std::cos(i)), static_cast<float>(r * std::sin(i))};
}

Direction VectorToDirection(Vec3 v) {
  const double x = v.x, y = v.y, z = v.z;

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

  // The horizontal length is a stored float: it is rounded before it is
  // compared with zero and divided by.
  const float h = static_cast<float>(std::sqrt(x * x + y * y));
  double inc = 0;
  if (h == 0) {
    inc = z > 0 ? 90 : (z < 0 ? -90 : 0);
  } else {
    inc = std::atan(z / h) * kRadToDeg;
  }

  return {static_cast<float>(d), static_cast<float>(inc),
          static_cast<float>(std::sqrt(x * x + y * y + z * z))};
}

void RotatePair(float& u, float& v, float angleDegrees) {
  // The angle in radians stays double; it is part of the two formulas below.
  const double a = angleDegrees * kDegToRad;
  const double u0 = u, v0 = v;
  u = static_cast<float>(u0 * std::cos(a) + v0 * std::sin(a));
  v = static_cast<float>(-u0 * std::sin(a) + v0 * std::cos(a));
}

void RotateDirection(float& D, float& I, float turn, float tilt) {
  Vec3 w = DirectionToVector(D, I, 1);
  // Tilt about the east axis: the downward axis goes towards north.
  RotatePair(w.x, w.z, tilt);
  // Turn about the vertical, clockwise seen from above: the declination grows.
  RotatePair(w.x, w.y, -turn);
  const Direction out = VectorToDirection(w);
  D = out.D;
  I = out.I;
}

}  // namespace tensavg
