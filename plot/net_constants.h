// The world window of the screen and the sizes and steps of the marks drawn
// on the net.
#pragma once

namespace tensavg {

// World window of the whole screen: x from -2.2 to 1.0, y from -1.2 to 1.2.
inline constexpr float kWorldX1 = -2.2f;
inline constexpr float kWorldY1 = -1.2f;
inline constexpr float kWorldX2 = 1.0f;
inline constexpr float kWorldY2 = 1.2f;

inline constexpr float kTickHalfLength = 5.0f;  // pixels
inline constexpr float kSquareHalfSize = 1.0f;  // pixels each side of a sample's K1 square

// A sample's marks, stepped in float.
inline constexpr float kTraceStep = 0.02617994f;  // 1.5 degrees in radians
inline constexpr float kDashStep = 0.25f;         // degrees
inline constexpr float kGeographicDashHalfWidth = 2.0f;
inline constexpr float kSpecimenDashHalfWidth = 3.0f;
inline constexpr float kDashHalfHeight = 0.5f;

}  // namespace tensavg
