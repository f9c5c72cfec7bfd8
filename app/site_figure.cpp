/*
 * Turns a computed site result into plain figure values: angles in degrees, shape numbers and
 * caption text. SiteFigureData first lists the samples, then adds the mean, its ellipses and the
 * optional curves as far as the result's statistics allow. FigureSiteSettings has to shape the
 * computation beforehand, because the mean and the panel numbers are read from the statistics it
 * switches on. SitePanelStatistics reads the same result for the test values that the figure
 * leaves out.
 */
#include "app/site_figure.h"

#include <cmath>
#include <numbers>

#include "stats/shape.h"
#include "tensor/sample_parameters.h"

namespace tensavg {
namespace {

constexpr double kDegree = std::numbers::pi / 180;

// A missing, NaN or infinite number becomes the one marker kUndefinedValue, so the figure has a
// single case to test for.
double Value(const std::optional<double>& v) {
  return v && std::isfinite(*v) ? *v : kUndefinedValue;
}

FigureShape ShapeOf(const ShapeParams& p) {
  return {Value(p.pj), Value(p.t), Value(p.k1_k2), Value(p.k2_k3)};
}

FigureDirection DirectionOf(const AxisDirection& d) {
  return {d.D, d.I};
}

// The direction of a vector in the frame x north, y east, z down.
FigureDirection DirectionOf(double x, double y, double z) {
  const double length = std::sqrt(x * x + y * y + z * z);
  double declination = std::atan2(y, x) / kDegree;
  if (declination < 0) declination += 360;
  return {declination, std::asin(z / length) / kDegree};
}

FigureAxes AxesOf(const SymEigen& eigen) {
  return {DirectionOf(LowerDirection(eigen.axis[0])), DirectionOf(LowerDirection(eigen.axis[1])),
          DirectionOf(LowerDirection(eigen.axis[2]))};
}

// The screen's cone about the mean K1 axis and band off its K1-K2 plane, at the
// half-angle of each of their directions.
std::vector<FigureCurve> CurvesOf(const SiteResult& r) {
  std::vector<FigureCurve> curves;
  const Vec3* m = r.mean.MeanAxes;
  for (const bool cone : {true, false}) {
    const auto& directions = cone ? r.uncertainty.cone : r.uncertainty.band;
    if (directions.empty()) continue;
    FigureCurve& curve = curves.emplace_back();
    curve.closed = true;
    curve.points.reserve(directions.size());
    for (const CurveDirection& d : directions) {
      // psi is in radians and is measured from the K1 axis for the cone, but from the K1-K2 plane
      // towards K3 for the band. Sine and cosine therefore change places: at psi = 0 a cone point
      // lies on K1 itself, while a band point lies along d.w.
      const double s = std::sin(static_cast<double>(d.psi));
      const double c = std::cos(static_cast<double>(d.psi));
      const Vec3& a = cone ? m[0] : m[2];
      const double u = cone ? s : c, v = cone ? c : s;
      curve.points.push_back(
          DirectionOf(u * d.w.x + v * a.x, u * d.w.y + v * a.y, u * d.w.z + v * a.z));
    }
  }
  return curves;
}

std::array<std::optional<FigureEllipse>, 3> BootstrapEllipses(const FigureAxes& axes,
                                                              const BootstrapResult& b) {
  std::array<std::optional<FigureEllipse>, 3> ellipses;
  for (int k = 0; k < 3; ++k) {
    const KentFit& e = b.axis[k].ellipse;
    // An axis whose fit gave no finite half-angle stays empty, and the other axes keep their
    // ellipses.
    if (!std::isfinite(e.zeta) || !std::isfinite(e.eta)) continue;
    ellipses[k] =
        FigureEllipse{axes[k], e.zeta, DirectionOf(e.zetaDir), e.eta, DirectionOf(e.etaDir)};
  }
  return ellipses;
}

}  // namespace

SiteSettings FigureSiteSettings(Normalisation rule,
                                const std::optional<BootstrapOptions>& bootstrap) {
  SiteSettings settings;
  settings.rule = rule;
  settings.stats = true;
  // Zero resamples count as no bootstrap, so the setting stays empty.
  if (bootstrap && bootstrap->resamples > 0) settings.bootstrap = bootstrap;
  return settings;
}

std::string SiteLabel(const SiteIdentity& site) {
  // Only spaces are cut. For "  B12 " the first kept character is at 2 and the last at 4, so 4 - 2
  // + 1 = 3 characters remain. A name of spaces alone comes back empty and the number is tried
  // next.
  const auto trimmed = [](const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
  };
  if (std::string name = trimmed(site.name); !name.empty()) return name;
  if (std::string number = trimmed(site.numberText); !number.empty()) return number;
  return std::to_string(site.position);
}

FigureData SiteFigureData(const std::string& collection, const SiteIdentity& site,
                          const SampleTable& table, const SiteResult& result,
                          const FigureSettings& figure) {
  FigureData d;
  d.collection = collection;
  d.site = SiteLabel(site);
  d.sampleCount = table.SampleCount();
  d.selectedCount = result.EnteredCount();
  d.layout = figure.layout;
  d.grid = figure.grid;
  for (const Sample& sample : table.samples) {
    const Measurement& m = sample.ani;
    // A sample without a usable tensor is counted but not drawn, though sampleCount still includes
    // it. A deselected sample with a usable tensor is drawn and marked by `selected`.
    if (!SampleCanEnterSums(m)) {
      ++d.undefinedCount;
      continue;
    }
    FigureSample& s = d.samples.emplace_back();
    s.axes = {FigureDirection{m.D1, m.I1}, FigureDirection{m.D2, m.I2},
              FigureDirection{m.D3, m.I3}};
    s.selected = sample.Selected;
    s.shape = ShapeOf(ShapeParameters(m.K1, m.K2, m.K3));
  }

  d.caption.normalisation = result.rule == Normalisation::Trace ? "trace" : "k1";
  const std::optional<SiteStats>& stats = result.stats;
  // With fewer than two samples in the statistics the figure ends here, with no mean, ellipses or
  // curves.
  if (!stats || stats->count < 2) return d;
  FigureMean& mean = d.mean.emplace();
  mean.axes = {DirectionOf(stats->axes[0]), DirectionOf(stats->axes[1]),
               DirectionOf(stats->axes[2])};
  mean.shape = ShapeOf(stats->shape);
  d.caption.kmean = stats->kmean;
  if (stats->hext) {
    // The confidence regions belong to the mean of the unit-trace tensors.
    const FigureAxes unitTrace = AxesOf(stats->hext->mean);
    if (figure.ellipses == EllipseKind::Hext) {
      mean.ellipses = HextEllipses(unitTrace, stats->hext->e12, stats->hext->e13, stats->hext->e23);
      d.caption.ellipseKind = "Hext";
    } else if (figure.ellipses == EllipseKind::Bootstrap && stats->bootstrap) {
      mean.ellipses = BootstrapEllipses(unitTrace, *stats->bootstrap);
      d.caption.ellipseKind = "bootstrap";
    }
  }
  const bool anyEllipse = mean.ellipses[0] || mean.ellipses[1] || mean.ellipses[2];
  // Under K1 normalisation the symbols and the ellipse centres come from differently normalised
  // means and may not coincide, so the caption says so.
  if (anyEllipse && result.rule == Normalisation::K1) {
    d.caption.note = "Symbols: K1-normalised mean; ellipses about the unit-trace mean axes.";
  }
  if (figure.curves) {
    d.curves = CurvesOf(result);
    if (!d.curves.empty()) {
      if (!d.caption.note.empty()) d.caption.note += ' ';
      d.caption.note += "Thin lines: the program's cone and band, of no stated confidence level.";
    }
  }
  return d;
}

PanelStatistics SitePanelStatistics(const SiteResult& result, const SiteSettings& settings) {
  PanelStatistics panel;
  // Set before the early return, so the panel knows the number of resamples asked for even when
  // there are no statistics.
  panel.resamples = settings.bootstrap ? settings.bootstrap->resamples : 0;
  if (!result.stats) return panel;
  if (const auto& h = result.stats->hext) {
    // The values are matched by position, so their order must follow the fields of
    // FigureHextTests.
    panel.hext = FigureHextTests{h->nf,  h->sigma,   h->f,   h->fCrit, h->f12,
                                 h->f23, h->f12Crit, h->e12, h->e13,   h->e23};
  }
  if (const auto& b = result.stats->bootstrap) {
    std::array<FigureBootstrapAxis, 3> axes;
    for (int k = 0; k < 3; ++k) axes[k] = {b->axis[k].ellipse.zeta, b->axis[k].ellipse.eta};
    panel.bootstrap = axes;
  }
  return panel;
}

}  // namespace tensavg
