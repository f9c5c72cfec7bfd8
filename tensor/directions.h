// Conversions between declination/inclination/length and Cartesian vectors,
// and rotations of directions. Angles in degrees; the frame is x north,
// y east, z down. Each formula runs in double from float inputs and is
// rounded to float when stored.
#pragma once

#include "tensor/types.h"

namespace tensavg {

Vec3 DirectionToVector(float D, float I, float R);
// D in [0, 360] (360 only by rounding), I in [-90, 90], R >= 0.
Direction VectorToDirection(Vec3 v);
// The declination and the inclination of VectorToDirection, each alone.
float VectorDeclination(Vec3 v);
float VectorInclination(Vec3 v);
// True only where VectorInclination(v) is certainly below zero, found without
// the arctangent: z below zero and a horizontal length small enough (under
// 46) that the angle cannot round to -0. False when in doubt.
inline constexpr float kClearlyUpwardHorizontal = 32.0f;  // per component
inline bool ClearlyUpward(const Vec3& v) {
  constexpr float kSmallHorizontal = kClearlyUpwardHorizontal;
  return v.z < 0 && v.x < kSmallHorizontal && v.x > -kSmallHorizontal && v.y < kSmallHorizontal &&
         v.y > -kSmallHorizontal;
}

// u * a + v * b, each component worked out in double and rounded to float.
// Inline: the uncertainty curves call it for every direction they walk.
inline Vec3 CombineVectors(double u, const Vec3& a, double v, const Vec3& b) {
  return {static_cast<float>(u * a.x + v * b.x), static_cast<float>(u * a.y + v * b.y),
          static_cast<float>(u * a.z + v * b.z)};
}

// The cosine and sine of an angle in degrees, as every formula here takes
// them: the angle converted to radians in double.
struct AngleTrig {
  double c = 1, s = 0;
  explicit AngleTrig(float degrees);
};
// DirectionToVector from the trig of D and of I (unit length).
inline Vec3 UnitVector(const AngleTrig& d, const AngleTrig& i) {
  return {static_cast<float>(d.c * i.c), static_cast<float>(d.s * i.c), static_cast<float>(i.s)};
}
// DirectionToVector from the trig of D and of I, of length R. Inline: every
// sample's three axes are made by it.
inline Vec3 DirectionToVector(const AngleTrig& d, const AngleTrig& i, float R) {
  const double r = R;
  return {static_cast<float>(r * d.c * i.c), static_cast<float>(r * d.s * i.c),
          static_cast<float>(r * i.s)};
}
// RotatePair with the cosine and sine of the angle given.
inline void RotatePairBy(float& u, float& v, const AngleTrig& a) {
  const double u0 = u, v0 = v;
  u = static_cast<float>(u0 * a.c + v0 * a.s);
  v = static_cast<float>(-u0 * a.s + v0 * a.c);
}
// Turns (u, v) by the angle from the v axis towards the u axis, in place.
void RotatePair(float& u, float& v, float angleDegrees);
// Tilt about the east axis, then turn about the vertical, in place.
void RotateDirection(float& D, float& I, float turn, float tilt);

// RotateDirection with one turn and tilt for many directions: the cosines and
// sines of the two angles are taken once, and each direction turns exactly as
// RotateDirection turns it.
class DirectionRotation {
 public:
  DirectionRotation(float turn, float tilt);
  void Apply(float& D, float& I) const;
  // The same for a direction given by the trig of D and of I.
  void Apply(const AngleTrig& d, const AngleTrig& i, float& D, float& I) const;
  // The turned unit vector whose declination and inclination Apply gives.
  // Inline: the dashes of the net turn every point they draw.
  Vec3 TurnedVector(const AngleTrig& d, const AngleTrig& i) const {
    return Turned(UnitVector(d, i));
  }
  // The trig of the tilt and of the turn (of -turn), in the order Turned takes them.
  const AngleTrig& Tilt() const { return tilt_; }
  const AngleTrig& Turn() const { return turn_; }
  // The same from the unit vector itself.
  Vec3 Turned(Vec3 w) const {
    // Tilt about the east axis: the downward axis goes towards north.
    RotatePairBy(w.x, w.z, tilt_);
    // Turn about the vertical, clockwise seen from above: the declination grows.
    RotatePairBy(w.x, w.y, turn_);
    return w;
  }

 private:
  AngleTrig tilt_;
  AngleTrig turn_;  // of -turn
};

}  // namespace tensavg
