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
// Turns (u, v) by the angle from the v axis towards the u axis, in place.
void RotatePair(float& u, float& v, float angleDegrees);
// Tilt about the east axis, then turn about the vertical, in place.
void RotateDirection(float& D, float& I, float turn, float tilt);

}  // namespace tensavg
