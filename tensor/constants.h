// Every constant of the program's arithmetic, with its exact value.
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

// A full turn in float, the bound of every loop over an angle.
inline constexpr float kFullTurn = 6.2831855f;  // 2 pi in float

}  // namespace tensavg
