// Every constant of the program's arithmetic and layout, with its exact value.
//
// Precision: values are stored as float. Inside a formula intermediates are
// carried as double ("extended" precision here): double is what the constants
// below are given in, it is wide enough for every published result to come out
// to its digits, and it is the same on every platform we build for (long double
// is 80-bit on x86 but 64-bit elsewhere, which would make results differ).
#pragma once

namespace tensavg {

// Angles. Pi is deliberately the twelve-decimal value, not the exact one.
inline constexpr double kPi = 3.141592653589;
inline constexpr double kDegToRad = 0.01745329251993889;  // kPi / 180
inline constexpr double kRadToDeg = 57.29577951309679;    // 180 / kPi
inline constexpr double kHalfPi = 1.5707963267945;
inline constexpr double kTwoPi = 6.283185307178;
inline constexpr double kFourPi = 12.566370614356;
inline constexpr double kQuarterPi = 0.78539816339725;  // the net's sin(pi/4) argument

// Cube root exponent of the eigen solver: one third rounded to float.
inline constexpr double kCubeRootExponent = 0.3333333432674408;
inline constexpr float kMinusOne = -1.0f;

// Shape test: |L - F| / (L + F) below this is Neutral.
inline constexpr float kNeutralThreshold = 0.005f;

// Loops over angles on the net, run in float.
inline constexpr float kTraceStep = 0.02617994f;   // 1.5 degrees in radians
inline constexpr float kCurveStep = 0.008726646f;  // 0.5 degrees in radians
inline constexpr float kFullTurn = 6.2831855f;     // 2 pi in float
inline constexpr float kDashStep = 0.25f;          // degrees
inline constexpr float kGeographicDashHalfWidth = 2.0f;
inline constexpr float kSpecimenDashHalfWidth = 3.0f;
inline constexpr float kDashHalfHeight = 0.5f;

// World window of the whole screen: x from -2.2 to 1.0, y from -1.2 to 1.2.
inline constexpr float kWorldX1 = -2.2f;
inline constexpr float kWorldY1 = -1.2f;
inline constexpr float kWorldX2 = 1.0f;
inline constexpr float kWorldY2 = 1.2f;
inline constexpr float kTickHalfLength = 5.0f;  // pixels
inline constexpr float kSquareHalfSize = 1.0f;  // pixels each side of a sample's K1 square

// Screen layout.
inline constexpr int kSitesAfterCurrent = 10;  // also the PgUp / PgDn step
inline constexpr int kSiteColumnStep = 6;
inline constexpr int kSampleListRows = 14;
inline constexpr int kSampleListWidth = 13;

// The blink of the current sample.
inline constexpr float kBlinkSeconds = 0.1f;

}  // namespace tensavg
