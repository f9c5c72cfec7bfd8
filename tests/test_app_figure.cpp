// A site's figure data from its result: which samples are drawn and how, the
// mean and its ellipses about the unit-trace axes, and the caption's counts.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/site_figure.h"
#include "app/wide_view.h"
#include "test_plot_support.h"

namespace tensavg {
namespace {

using testing::MakeSample;
using testing::PerpendicularMeasurement;

// Only the samples are filled in; the table's other fields keep their defaults.
SampleTable SiteOf(const std::vector<Sample>& samples) {
  SampleTable t;
  t.samples = samples;
  return t;
}

// Four measured samples about K1 (30, 10), one deselected, and one whose
// tensor cannot be formed.
SampleTable MixedSite() {
  // The unformable sample, with all three principal values 0, stands before the last one on
  // purpose: every drawn sample after it has a smaller index in the figure than in the table. It
  // is selected too, as MakeSample selects unless told otherwise, so it also shows that an
  // undefined sample is left out of the selected count.
  return SiteOf({MakeSample(PerpendicularMeasurement(30, 10, 15, 1.10f, 1.00f, 0.90f)),
                 MakeSample(PerpendicularMeasurement(40, 20, 25, 1.05f, 1.00f, 0.92f)),
                 MakeSample(PerpendicularMeasurement(200, 50, 70, 1.2f, 1.1f, 0.7f), false),
                 MakeSample(PerpendicularMeasurement(10, 10, 10, 0, 0, 0)),
                 MakeSample(PerpendicularMeasurement(25, 5, 20, 1.08f, 1.01f, 0.91f))});
}

// Runs the whole path from table to settings, result and figure data. Through `kept` the caller
// gets the very result the figure was built from, so a test can compare the two exactly instead of
// computing the statistics again.
FigureData DataOf(const SampleTable& table, Normalisation rule, EllipseKind kind,
                  SiteResult* kept = nullptr) {
  std::optional<BootstrapOptions> bootstrap;
  // Only the bootstrap kind asks for a bootstrap; for the other kinds the optional stays empty and
  // the tests rely on the Hext statistics alone.
  if (kind == EllipseKind::Bootstrap) bootstrap = BootstrapOptions{BootstrapKind::Simple, 200, 1};
  const SiteSettings settings = FigureSiteSettings(rule, bootstrap);
  const CurveSteps steps;
  const SiteResult result = ComputeSiteResult(table, steps, settings, 3);
  if (kept) *kept = result;
  FigureSettings figure;
  figure.ellipses = kind;
  return SiteFigureData("c.dat", SiteIdentity{3, 12, "12", ""}, table, result, figure);
}

// Of five samples four are drawn: the deselected one stays in the drawing but not in
// selectedCount, while the undefined one is missing from both and appears only in undefinedCount.
TEST(SiteFigure, SamplesAsSelectedAndUndefinedOnesCounted) {
  const SampleTable table = MixedSite();
  const FigureData d = DataOf(table, Normalisation::K1, EllipseKind::Hext);
  EXPECT_EQ(d.site, "12");
  EXPECT_EQ(d.sampleCount, 5);
  EXPECT_EQ(d.selectedCount, 3);
  EXPECT_EQ(d.undefinedCount, 1);
  ASSERT_EQ(d.samples.size(), 4u);
  const bool selected[] = {true, true, false, true};
  // Table index of each drawn sample: index 3 is the undefined one, so drawn sample 3 comes from
  // table sample 4.
  const int from[] = {0, 1, 2, 4};
  for (std::size_t i = 0; i < d.samples.size(); ++i) {
    const Measurement& m = table.samples[static_cast<std::size_t>(from[i])].ani;
    EXPECT_EQ(d.samples[i].selected, selected[i]) << i;
    // Exact comparison holds because the measured angles are passed on unchanged, and a float
    // widens to double without loss.
    EXPECT_EQ(d.samples[i].axes[0].declination, m.D1) << i;
    EXPECT_EQ(d.samples[i].axes[2].inclination, m.I3) << i;
    // The ratio has to be taken in double: a quotient between 1 and 2 rounded to float may be off
    // by about 6e-8, far more than the tolerance.
    EXPECT_NEAR(d.samples[i].shape.k1k2, static_cast<double>(m.K1) / m.K2, 1e-12) << i;
  }
}

// The symbols show the mean in force, the ellipses lie about the unit-trace
// axes with Hext's half-angles (or the bootstrap's), and the caption says so
// under K1 normalisation only.
TEST(SiteFigure, MeanAndEllipsesOfEachKind) {
  const SampleTable table = MixedSite();
  for (const Normalisation rule : {Normalisation::K1, Normalisation::Trace}) {
    for (const EllipseKind kind : {EllipseKind::Hext, EllipseKind::Bootstrap, EllipseKind::None}) {
      // The trace number has the rule in its tens digit (0 for K1, 1 for Trace) and the ellipse
      // kind in its units.
      SCOPED_TRACE(static_cast<int>(rule) * 10 + static_cast<int>(kind));
      SiteResult r;
      const FigureData d = DataOf(table, rule, kind, &r);
      // Hext's statistics must be there for all three kinds, None included, because the centres
      // below are taken from them. The check is fatal since the optionals are dereferenced next.
      ASSERT_TRUE(d.mean && r.stats && r.stats->hext);
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(d.mean->axes[k].declination, r.stats->axes[k].D);
        EXPECT_EQ(d.mean->axes[k].inclination, r.stats->axes[k].I);
      }
      EXPECT_EQ(d.caption.kmean, r.stats->kmean);
      EXPECT_EQ(d.caption.normalisation, rule == Normalisation::K1 ? "k1" : "trace");
      const HextStats& h = *r.stats->hext;
      const bool drawn = kind != EllipseKind::None;
      for (int k = 0; k < 3; ++k) {
        // Fatal, because the ellipse is dereferenced below when one is expected.
        ASSERT_EQ(d.mean->ellipses[k].has_value(), drawn);
        if (!drawn) continue;
        // The centre is Hext's own mean axis turned to the lower hemisphere, for bootstrap
        // ellipses as well. It is compared with a tolerance, unlike the symbols above, which must
        // equal the stored axes.
        const AxisDirection centre = LowerDirection(h.mean.axis[k]);
        EXPECT_NEAR(d.mean->ellipses[k]->centre.declination, centre.D, 1e-9);
        EXPECT_NEAR(d.mean->ellipses[k]->centre.inclination, centre.I, 1e-9);
      }
      if (kind == EllipseKind::Hext) {
        // The digits name the two axes an angle lies between, so the third ellipse shares e23 with
        // the second axis.
        EXPECT_EQ(d.mean->ellipses[0]->halfAngleA, h.e12);
        EXPECT_EQ(d.mean->ellipses[0]->halfAngleB, h.e13);
        EXPECT_EQ(d.mean->ellipses[2]->halfAngleB, h.e23);
        EXPECT_EQ(d.caption.ellipseKind, "Hext");
      } else if (kind == EllipseKind::Bootstrap) {
        ASSERT_TRUE(r.stats->bootstrap);
        EXPECT_EQ(d.mean->ellipses[1]->halfAngleA, r.stats->bootstrap->axis[1].ellipse.zeta);
        EXPECT_EQ(d.caption.ellipseKind, "bootstrap");
      } else {
        EXPECT_EQ(d.caption.ellipseKind, "");
      }
      // A note is needed only where symbols and ellipses come from different means: K1 with either
      // kind of ellipse. Under Trace both rest on the unit-trace mean, and with None there is no
      // ellipse to explain.
      EXPECT_EQ(!d.caption.note.empty(), drawn && rule == Normalisation::K1);
    }
  }
}

// No mean is drawn for fewer than two samples in it; nothing is drawn at all
// for a site without samples.
TEST(SiteFigure, SitesTooSmallForAMean) {
  const Sample one = MakeSample(PerpendicularMeasurement(30, 10, 15, 1.10f, 1.00f, 0.90f));
  struct Case {
    SampleTable table;
    int drawn, selected;
  };
  // One sample is the largest site without a mean: it is still drawn and counted as selected, but
  // a deviation over Count - 1 needs at least two.
  const Case cases[] = {{SiteOf({}), 0, 0}, {SiteOf({one}), 1, 1}};
  for (const Case& c : cases) {
    const FigureData d = DataOf(c.table, Normalisation::K1, EllipseKind::Hext);
    EXPECT_FALSE(d.mean);
    EXPECT_EQ(static_cast<int>(d.samples.size()), c.drawn);
    EXPECT_EQ(d.selectedCount, c.selected);
  }
}

TEST(SiteFigure, CurvesFollowTheScreensConeAndBand) {
  const SampleTable table = MixedSite();
  const CurveSteps steps;
  // No bootstrap is asked for, as the cone and band are read from the result's own uncertainty.
  const SiteResult r = ComputeSiteResult(table, steps, FigureSiteSettings(Normalisation::K1, {}));
  FigureSettings figure;
  figure.curves = true;
  const FigureData d = SiteFigureData("c", SiteIdentity{1, 1, "1", ""}, table, r, figure);
  // The cone comes first and the band second; the loop below reads curves[0] as the cone.
  ASSERT_EQ(d.curves.size(), 2u);
  // Every cone point lies at its half-angle from the mean K1 axis.
  const Vec3& m1 = r.mean.MeanAxes[0];
  // Figure points and cone entries are paired by index, so the figure must keep the cone's order
  // and drop no point before the last one tested. Every sixtieth is enough to sample the curve.
  for (std::size_t i = 0; i < r.uncertainty.cone.size(); i += 60) {
    const FigureDirection& p = d.curves[0].points[i];
    const double deg = std::acos(-1.0) / 180;
    // Back from degrees to a unit vector with x north, y east, z down: inclination 90 gives (0, 0,
    // 1) whatever the declination.
    const double x = std::cos(p.inclination * deg) * std::cos(p.declination * deg);
    const double y = std::cos(p.inclination * deg) * std::sin(p.declination * deg);
    const double z = std::sin(p.inclination * deg);
    // The arc cosine of the two unit vectors' dot product is their angle in radians, the unit of
    // psi. The tolerance leaves room for the float components of the mean axis.
    EXPECT_NEAR(std::acos(x * m1.x + y * m1.y + z * m1.z), r.uncertainty.cone[i].psi, 1e-5) << i;
  }
}

// The first two fields are the position and the number, the last two the number's text and the
// name. A name wins over a number, blanks around the number's text are dropped, and position 4 is
// used only when both texts are empty.
TEST(SiteFigure, SiteLabelIsNameThenNumberThenPosition) {
  EXPECT_EQ(SiteLabel({4, 7, " 7", "Ponto 1"}), "Ponto 1");
  EXPECT_EQ(SiteLabel({4, 7, " 7 ", ""}), "7");
  EXPECT_EQ(SiteLabel({4, 0, "", ""}), "4");
}

// The wide picture keeps the screen's pixels, in its palette, on the left.
TEST(WideView, ScreenOnTheLeftPanelOnTheRight) {
  Frame frame;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) frame.pixels[y * kScreenWidth + x] = (x + y) % 16;
  // A constant byte that differs from the 0xFF expected without a panel, so the two cases cannot
  // be confused.
  std::vector<std::uint8_t> panel(kPanelBytes, 7);
  for (const bool drawn : {true, false}) {
    const auto rgb = WidePicture(frame, drawn ? panel : std::vector<std::uint8_t>{});
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kWideWidth) * kScreenHeight * 3);
    // The points include both sides of the seam, columns 639 and 640, and the first and last
    // pixels, where an error in row length or offset would show.
    for (const auto& [x, y] : {std::pair{0, 0}, {639, 0}, {17, 479}, {640, 3}, {1279, 479}}) {
      const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * kWideWidth + x) * 3;
      if (x < kScreenWidth) {
        // Red and blue are checked at their own offsets, so a swapped channel order is noticed
        // wherever the two differ in the palette.
        const Rgb c = kPalette[(x + y) % 16];
        EXPECT_EQ(p[0], c.r);
        EXPECT_EQ(p[2], c.b);
      } else {
        // Without a panel the right side is filled with white.
        EXPECT_EQ(p[1], drawn ? 7 : 0xFF);
      }
    }
  }
}

}  // namespace
}  // namespace tensavg
