// Layout and timing of the sample screen shared by its regions and its keys.
#pragma once

namespace tensavg {

inline constexpr int kSitesAfterCurrent = 10;  // on the band; also the PgUp / PgDn step
inline constexpr int kSiteColumnStep = 6;      // columns between two site numbers on the band
inline constexpr int kSampleListRows = 14;

// The blink of the current sample.
inline constexpr float kBlinkSeconds = 0.1f;

}  // namespace tensavg
