// How well the mean axes are determined: the half-angle of the uncertainty
// cone about the mean maximum axis and of the band about the mean K1-K2
// plane, for every direction of the two curves, and their ranges.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "tensor/angle_table.h"
#include "tensor/constants.h"
#include "tensor/float_steps.h"
#include "tensor/site_mean.h"
#include "tensor/types.h"

namespace tensavg {

// Half-angle in radians (0 to pi/4) in direction w around the unit axis a.
float UncertaintyAngle(const SiteMean& mean, Vec3 w, Vec3 a);

// Whether the mean has curves: more than one sample, finite values.
bool HasUncertaintyCurves(const SiteMean& mean);

// The cosine and sine of every step t of the curves (0 to 2 pi by half a
// degree, in float), the same for both curves and every mean: kept by a caller
// that works out many means, they are taken only once.
inline constexpr float kCurveStep = 0.008726646f;  // 0.5 degrees in radians
// The number of steps (721), and that number rounded up to whole vectors of
// eight doubles for the walks' vector loops.
inline constexpr std::size_t kCurveStepCount =
    static_cast<std::size_t>(ForEachFloatStep(0.0f, kFullTurn, kCurveStep, [](float) {}));
inline constexpr std::size_t kCurveLanes = (kCurveStepCount + 7) / 8 * 8;

//
// A caller that forms the results of many sites can have the table of the
// samples' usual angles kept with them too (DecimalAngleTable, about 0.1 ms
// to make); the sample tensors then take their trig from it.
class CurveSteps {
 public:
  CurveSteps();
  struct WithAngleTable {};
  explicit CurveSteps(WithAngleTable);
  struct Step {
    double c, s;
  };
  const std::vector<Step>& Steps() const { return steps_; }
  // The same cosines and sines one array each, filled up to kCurveLanes with
  // the first step again.
  const double* Cosines() const { return cosines_.data(); }
  const double* Sines() const { return sines_.data(); }
  // The table, or null.
  const DecimalAngleTable* Angles() const { return angles_ ? &*angles_ : nullptr; }

 private:
  std::vector<Step> steps_;
  alignas(64) std::array<double, kCurveLanes> cosines_;
  alignas(64) std::array<double, kCurveLanes> sines_;
  std::optional<DecimalAngleTable> angles_;
};

// How many directions the walks work out at a time: one or two (plain code),
// four (256-bit vectors) or eight (512-bit vectors). By default the widest the
// processor has; a wider one asked for than it has is narrowed to that.
enum class WalkWidth { Plain, Four, Eight };
WalkWidth WidestWalk();

// One direction of a curve: w (unit, float) at right angles to the curve's
// axis, and the half-angle psi in radians in that direction.
struct CurveDirection {
  Vec3 w;
  float psi = 0;
};

// Smallest and largest half-angle, in degrees, over the 721 directions of
// each curve. All zero when there are no curves.
struct UncertaintyRange {
  float coneMin = 0, coneMax = 0, bandMin = 0, bandMax = 0;
};

// The cone's directions run all round m1 (w = cos t m2 + sin t m3), the band's
// all round m3 (w = cos t m1 + sin t m2), t over CurveSteps, in drawing order.
// Both empty, and the range zero, when the mean has no curves.
struct MeanUncertainty {
  std::vector<CurveDirection> cone, band;
  UncertaintyRange range;
};
MeanUncertainty ComputeMeanUncertainty(const SiteMean& mean, const CurveSteps& steps,
                                       WalkWidth width = WidestWalk());
// The range of ComputeMeanUncertainty alone, bit for bit, without the curves:
// over the same directions, but with the arctangent taken only near the
// extremes.
UncertaintyRange ComputeUncertaintyRange(const SiteMean& mean, const CurveSteps& steps,
                                         WalkWidth width = WidestWalk());

}  // namespace tensavg
