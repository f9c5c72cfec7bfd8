// What one site's figure shows, as plain values: the drawing knows nothing of
// how the axes, the shape parameters or the confidence regions were computed,
// so the same figure can be fed from Hext's statistics, a bootstrap or a test.
//
// Directions are declination and inclination in degrees, inclination positive
// downwards. Axes are lines, so an upward direction is drawn as its opposite
// (the lower-hemisphere point of the same axis). A value that is not defined
// (a shape parameter of a degenerate tensor, say) is NaN and is left out of
// the diagrams and printed as "-" in the caption.
#pragma once

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tensavg {

constexpr double kUndefinedValue = std::numeric_limits<double>::quiet_NaN();

struct FigureDirection {
  double declination = 0;  // degrees clockwise from north
  double inclination = 0;  // degrees below the horizontal
};

// The principal axes in decreasing order of their values: K1 (maximum),
// K2 (intermediate), K3 (minimum).
using FigureAxes = std::array<FigureDirection, 3>;

// The shape of one tensor from its principal values k1 >= k2 >= k3.
struct FigureShape {
  double pj = kUndefinedValue;    // Jelinek's corrected degree of anisotropy, >= 1
  double t = kUndefinedValue;     // Jelinek's shape parameter, -1 (prolate) to 1 (oblate)
  double k1k2 = kUndefinedValue;  // lineation k1/k2, >= 1
  double k2k3 = kUndefinedValue;  // foliation k2/k3, >= 1
};

struct FigureSample {
  FigureAxes axes;
  bool selected = true;  // deselected samples are drawn hollow and grey
  FigureShape shape;
};

// A confidence region of one mean axis: the cone about `centre` whose
// half-angle is `halfAngleA` towards `towardsA` and `halfAngleB` towards
// `towardsB`. Hext's ellipse of K1 is {K1, e12, K2, e13, K3}; a bootstrap's is
// {axis, zeta, zeta's direction, eta, eta's direction}. The two directions
// need only be roughly perpendicular to the centre and to each other: the
// drawing makes them exactly so.
struct FigureEllipse {
  FigureDirection centre;
  double halfAngleA = 0;  // degrees, 0 to 90
  FigureDirection towardsA;
  double halfAngleB = 0;  // degrees, 0 to 90
  FigureDirection towardsB;
};

struct FigureMean {
  FigureAxes axes;
  // Per axis, K1 to K3; an axis without a region has none drawn.
  std::array<std::optional<FigureEllipse>, 3> ellipses;
  FigureShape shape;
};

// A curve of the net (the program's cone or band), as the directions along
// it; drawn as a thin line broken wherever it crosses the primitive circle.
struct FigureCurve {
  std::vector<FigureDirection> points;
  bool closed = false;
};

enum class FigureLayout {
  kNetAndDiagrams,  // net, Pj-T and Flinn side by side, 17 cm wide
  kNetOnly,         // the net alone, 8 cm wide
};

struct FigureCaption {
  double kmean = kUndefinedValue;  // mean susceptibility of the site, in the file's units
  std::string normalisation;       // e.g. "k1" or "trace"
  std::string ellipseKind;         // e.g. "Hext" or "bootstrap"; empty when none is drawn
  double confidenceLevel = 95;     // per cent, of the ellipses
  // More words under the caption, filled to its width; empty for none. Under
  // K1 normalisation, for instance, that the symbols show the K1-normalised
  // mean and the ellipses lie about the unit-trace mean axes.
  std::string note;
};

struct FigureData {
  std::string collection;  // the collection's name, e.g. its file name
  std::string site;        // the site's name or number
  int selectedCount = 0;   // n: samples entering the mean
  int sampleCount = 0;     // N: samples of the site, defined or not
  int undefinedCount = 0;  // samples whose tensor cannot be formed: not drawn, only counted
  // The defined samples, in the site's order.
  std::vector<FigureSample> samples;
  // The site's mean; none when no sample is selected.
  std::optional<FigureMean> mean;
  FigureCaption caption;
  std::vector<FigureCurve> curves;
  FigureLayout layout = FigureLayout::kNetAndDiagrams;
  bool grid = false;  // a 10-degree polar grid instead of the ticks on the primitive
};

// The statistics beside the live view that the figure does not carry: Hext's
// tests and the bootstrap's regions, each absent when not computed.
struct FigureHextTests {
  int degreesOfFreedom = 0;
  double sigma = kUndefinedValue;
  double f = kUndefinedValue, fCritical = kUndefinedValue;  // anisotropy against isotropy
  double f12 = kUndefinedValue, f23 = kUndefinedValue;      // k1 = k2 and k2 = k3
  double f12Critical = kUndefinedValue;
  double e12 = kUndefinedValue, e13 = kUndefinedValue, e23 = kUndefinedValue;  // degrees
};

struct FigureBootstrapAxis {
  double zeta = kUndefinedValue, eta = kUndefinedValue;  // degrees
};

struct PanelStatistics {
  std::optional<FigureHextTests> hext;
  std::optional<std::array<FigureBootstrapAxis, 3>> bootstrap;  // K1 to K3
  int resamples = 0;                                            // of the bootstrap
};

// The live view's panel: 640 x 480 pixels, three bytes (red, green, blue) a
// pixel, rows from the top.
constexpr int kPanelWidth = 640;
constexpr int kPanelHeight = 480;
constexpr int kPanelBytes = kPanelWidth * kPanelHeight * 3;

}  // namespace tensavg
