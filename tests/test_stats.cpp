#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "stats/bootstrap.h"
#include "stats/hext.h"
#include "stats/random_stream.h"
#include "stats/shape.h"
#include "stats/site_stats.h"
#include "test_stats_fixtures.h"

namespace tensavg {
namespace {

constexpr double kDeg = 180 / std::numbers::pi;

Vec3d Unit(double D, double I) {
  return {std::cos(D / kDeg) * std::cos(I / kDeg), std::sin(D / kDeg) * std::cos(I / kDeg),
          std::sin(I / kDeg)};
}

// Angle in degrees between two lines, whichever way each points.
double LineAngle(AxisDirection a, AxisDirection b) {
  const Vec3d u = Unit(a.D, a.I), v = Unit(b.D, b.I);
  return std::acos(std::min(1.0, std::fabs(u.x * v.x + u.y * v.y + u.z * v.z))) * kDeg;
}

void ExpectRelative(std::optional<double> actual, double expected, double tolerance,
                    const char* what) {
  ASSERT_TRUE(actual.has_value()) << what;
  EXPECT_NEAR(*actual, expected, std::fabs(expected) * tolerance) << what;
}

struct WorkedShape {
  double l, f, p, pj, t, u, q, e;
};

void ExpectShape(const ShapeParams& s, const WorkedShape& w) {
  constexpr double tol = 2e-6;  // the tables give 7 digits
  ExpectRelative(s.k1_k2, w.l, tol, "k1/k2");
  ExpectRelative(s.k2_k3, w.f, tol, "k2/k3");
  ExpectRelative(s.k1_k3, w.p, tol, "k1/k3");
  ExpectRelative(s.pj, w.pj, tol, "Pj");
  ExpectRelative(s.t, w.t, 2e-5, "T");
  ExpectRelative(s.u, w.u, 2e-5, "U");
  ExpectRelative(s.q, w.q, 2e-5, "Q");
  ExpectRelative(s.e, w.e, tol, "E");
}

// Both means of both worked sites, from the specimens' principal values and
// axes: axes, shown values and shape of the mean's eigenvalues.
TEST(SiteStats, WorkedSitesUnderBothNormalisations) {
  struct Case {
    std::span<const Measurement> site;
    Normalisation rule;
    double kmean;
    double shown[3];
    AxisDirection axes[3];
    WorkedShape shape;
  };
  const Case cases[] = {
      {fixtures::kSiteA,
       Normalisation::Trace,
       991.935,
       {1020.3098, 996.4079, 959.0873},
       {{35.5267, 12.4682}, {129.7741, 18.5185}, {273.4133, 67.4157}},
       {1.023988, 1.038913, 1.063834, 1.064431, 0.233840, 0.219179, 0.485105, 1.014575}},
      {fixtures::kSiteA,
       Normalisation::K1,
       991.935,
       {1020.3064, 996.4095, 959.0891},
       {{35.5297, 12.4671}, {129.7765, 18.5175}, {273.4167, 67.4172}},
       {1.023983, 1.038912, 1.063828, 1.064426, 0.233934, 0.219277, 0.485030, 1.014580}},
      {fixtures::kSiteB,
       Normalisation::Trace,
       393.238333,
       {399.7834, 397.3024, 382.6291},
       {{120.8515, 9.3903}, {6.8540, 67.8719}, {214.2737, 19.8470}},
       {1.006245, 1.038349, 1.044833, 1.048602, 0.716112, 0.710742, 0.155903, 1.031905}},
      {fixtures::kSiteB,
       Normalisation::K1,
       393.238333,
       {399.7816, 397.3033, 382.6302},
       {{120.8446, 9.3839}, {6.8571, 67.8778}, {214.2637, 19.8436}},
       {1.006238, 1.038348, 1.044825, 1.048596, 0.716378, 0.711013, 0.155746, 1.031911}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.site.size() == 6 ? "site A" : "site B");
    SCOPED_TRACE(c.rule == Normalisation::K1 ? "K1" : "trace");
    const SiteStats s = ComputeSiteStats(c.site, c.rule, std::nullopt, 0);
    EXPECT_EQ(s.count, static_cast<int>(c.site.size()));
    EXPECT_NEAR(s.kmean, c.kmean, 1e-3);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(s.shown[k], c.shown[k], 2e-4) << k;
      EXPECT_NEAR(s.axes[k].D, c.axes[k].D, 2e-4) << k;
      EXPECT_NEAR(s.axes[k].I, c.axes[k].I, 2e-4) << k;
    }
    ExpectShape(s.shape, c.shape);
    EXPECT_FALSE(s.bootstrap.has_value());
  }
}

// Hext's values of both worked sites from the tabulated unit-trace tensors.
TEST(Hext, WorkedSites) {
  struct Case {
    std::span<const SymTensor> site;
    int nf;
    double sigma, f, f12, f23, fCrit, f12Crit, e12, e13, e23;
  };
  const Case cases[] = {
      {fixtures::kSiteAUnitTrace, 30, 0.000742364, 156.0680, 58.5317, 142.7006, 2.533555, 3.315830,
       6.7866, 2.6601, 4.3585},
      {fixtures::kSiteBUnitTrace, 66, 0.001224746, 32.9400, 1.4743, 51.5681, 2.353809, 3.135918,
       36.1005, 6.0206, 7.0291},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nf);
    const std::optional<HextStats> h = HextStatistics(c.site);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->n, static_cast<int>(c.site.size()));
    EXPECT_EQ(h->nf, c.nf);
    EXPECT_NEAR(h->sigma, c.sigma, 1e-9);
    EXPECT_NEAR(h->f, c.f, c.f * 1e-4);
    EXPECT_NEAR(h->f12, c.f12, 1e-4);
    EXPECT_NEAR(h->f23, c.f23, 1e-4);
    EXPECT_NEAR(h->fCrit, c.fCrit, 1e-6);
    EXPECT_NEAR(h->f12Crit, c.f12Crit, 1e-6);
    EXPECT_NEAR(h->e12, c.e12, 1e-4);
    EXPECT_NEAR(h->e13, c.e13, 1e-4);
    EXPECT_NEAR(h->e23, c.e23, 1e-4);
  }
}

// Exact quantiles, including beyond the 200 degrees of freedom where printed
// tables stop.
TEST(Hext, FisherQuantilesAreExact) {
  EXPECT_NEAR(FisherQuantile(0.95, 2, 30), 3.3158295010, 1e-9);
  EXPECT_NEAR(FisherQuantile(0.95, 5, 30), 2.5335545476, 1e-9);
  EXPECT_NEAR(FisherQuantile(0.95, 2, 300), 3.0258, 1e-4);
  EXPECT_NEAR(FisherQuantile(0.95, 2, 1200), 3.0032, 1e-4);
}

TEST(ShapeParameters, UndefinedAndLimitingValues) {
  struct Case {
    double a, b, c;
    std::optional<double> l, f, p, pj, t, u, q, e;
  };
  const std::nullopt_t none = std::nullopt;
  const double pj = std::exp(std::sqrt(2 * (4.0 / 9 + 1.0 / 9 + 1.0 / 9)) * std::log(2.0));
  const Case cases[] = {
      // Any order is sorted first; oblate (k1 = k2) and prolate (k2 = k3) ends.
      {1, 2, 2, 1, 2, 2, pj, 1, 1, 0, 2},
      {2, 1, 1, 2, 1, 2, pj, -1, -1, 2, 0.5},
      // Isotropic: the shape has no meaning, the ratios and Pj have.
      {3, 3, 3, 1, 1, 1, 1, none, none, none, 1},
      // k3 = 0: nothing divides by it and no logarithm is taken.
      {2, 1, 0, 2, none, none, none, none, 0, 1 / 1.5, none},
      // A negative value: ratios are formed, Pj and T are not.
      {2, 1, -1, 2, -1, -2, none, none, 1.0 / 3, 0.4, -0.5},
      {NAN, 1, 1, none, none, none, none, none, none, none, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
    const ShapeParams s = ShapeParameters(c.a, c.b, c.c);
    const std::pair<std::optional<double>, std::optional<double>> pairs[] = {
        {s.k1_k2, c.l}, {s.k2_k3, c.f}, {s.k1_k3, c.p}, {s.pj, c.pj},
        {s.t, c.t},     {s.u, c.u},     {s.q, c.q},     {s.e, c.e}};
    for (const auto& [actual, expected] : pairs) {
      ASSERT_EQ(actual.has_value(), expected.has_value());
      if (expected) {
        EXPECT_NEAR(*actual, *expected, 1e-12);
      }
    }
  }
}

// Flip, Kent fit and scaling on ten fixed directions, one given as its antipode.
TEST(Bootstrap, FlipAndKentFitOnFixedDirections) {
  const double di[10][2] = {{20.0, 29.1}, {22.8, 32.5}, {24.6, 32.8}, {199.4, -26.2}, {25.0, 31.7},
                            {15.2, 28.9}, {18.9, 32.7}, {20.3, 28.0}, {33.3, 30.6},   {38.9, 32.2}};
  std::vector<Vec3d> x;
  for (const auto& d : di) x.push_back(Unit(d[0], d[1]));
  FlipToPrincipalSide(x);
  const AxisDirection flipped = LowerDirection(x[3]);
  EXPECT_NEAR(flipped.D, 19.4, 1e-9);
  EXPECT_NEAR(flipped.I, 26.2, 1e-9);
  EXPECT_GT(x[3].z, 0);

  const KentFit k = KentEllipse(x, 10);
  EXPECT_NEAR(k.mean.D, 23.7591, 1e-4);
  EXPECT_NEAR(k.mean.I, 30.6473, 1e-4);
  EXPECT_NEAR(k.zeta, 4.62311, 1e-5);
  EXPECT_NEAR(k.eta, 1.46458, 1e-5);
  EXPECT_NEAR(k.zetaDir.D, 120.137, 1e-3);
  EXPECT_NEAR(k.zetaDir.I, 10.619, 1e-3);
  EXPECT_NEAR(k.etaDir.D, 227.035, 1e-3);
  EXPECT_NEAR(k.etaDir.I, 57.178, 1e-3);
  EXPECT_NEAR(k.zeta * std::sqrt(10.0), 14.61956, 1e-4);
  EXPECT_NEAR(k.eta * std::sqrt(10.0), 4.63141, 1e-4);
}

// One seeded run of each kind on each worked site lies within four Monte Carlo
// standard deviations of the mean over many seeds, and its eigenvalue bounds
// within the bounds' own scatter.
TEST(Bootstrap, WorkedSitesWithinMonteCarloError) {
  struct AxisCase {
    double zeta, zetaSd, eta, etaSd, tauLo, tauHi;
  };
  struct Case {
    std::span<const SymTensor> site;
    BootstrapKind kind;
    AxisCase axis[3];
  };
  const Case cases[] = {
      {fixtures::kSiteAUnitTrace,
       BootstrapKind::Simple,
       {{3.34, 0.07, 0.40, 0.01, 0.342387, 0.343429},
        {3.53, 0.08, 1.01, 0.02, 0.334317, 0.335312},
        {2.73, 0.06, 0.82, 0.02, 0.321761, 0.322831}}},
      {fixtures::kSiteAUnitTrace,
       BootstrapKind::Parametric,
       {{4.46, 0.10, 1.96, 0.04, 0.342122, 0.343677},
        {4.38, 0.10, 3.75, 0.08, 0.334011, 0.335609},
        {3.80, 0.08, 2.13, 0.05, 0.321511, 0.322948}}},
      {fixtures::kSiteBUnitTrace,
       BootstrapKind::Simple,
       {{9.19, 0.22, 5.12, 0.10, 0.338511, 0.339313},
        {9.18, 0.22, 3.72, 0.08, 0.336382, 0.337158},
        {5.57, 0.11, 2.99, 0.07, 0.323853, 0.324750}}},
      {fixtures::kSiteBUnitTrace,
       BootstrapKind::Parametric,
       {{26.89, 0.73, 3.48, 0.09, 0.338117, 0.339896},
        {26.93, 0.73, 4.69, 0.11, 0.336054, 0.337393},
        {4.91, 0.12, 3.24, 0.08, 0.323539, 0.325094}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.site.size() == 6 ? "site A" : "site B");
    SCOPED_TRACE(c.kind == BootstrapKind::Simple ? "simple" : "parametric");
    const std::optional<BootstrapResult> r = Bootstrap(c.site, 1, {c.kind, 1000, 1}, 0);
    ASSERT_TRUE(r.has_value());
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      const BootstrapAxis& a = r->axis[k];
      EXPECT_NEAR(a.ellipse.zeta, c.axis[k].zeta, 4 * c.axis[k].zetaSd);
      EXPECT_NEAR(a.ellipse.eta, c.axis[k].eta, 4 * c.axis[k].etaSd);
      // One quantile of 1000 values: its scatter is a few percent of the width.
      const double width = c.axis[k].tauHi - c.axis[k].tauLo;
      EXPECT_NEAR(a.tauLo, c.axis[k].tauLo, 0.1 * width);
      EXPECT_NEAR(a.tauHi, c.axis[k].tauHi, 0.1 * width);
      EXPECT_DOUBLE_EQ(a.kLo, 3 * a.tauLo);
      EXPECT_GE(a.ellipse.zeta, a.ellipse.eta);
      EXPECT_NEAR(LineAngle(a.ellipse.zetaDir, a.ellipse.etaDir), 90, 1e-9);
    }
  }
}

// A site's numbers depend only on the seed and its position: the same when
// the sites are done in another order or on other threads, and different for
// another position.
TEST(Bootstrap, SiteStreamsIndependentOfOrderAndThreads) {
  const std::span<const SymTensor> sites[] = {fixtures::kSiteAUnitTrace, fixtures::kSiteBUnitTrace,
                                              fixtures::kSiteAUnitTrace, fixtures::kSiteBUnitTrace};
  const auto run = [&](std::size_t p, BootstrapKind kind) {
    return *Bootstrap(sites[p], 1, {kind, 200, 7}, p);
  };
  const auto same = [](const BootstrapResult& a, const BootstrapResult& b) {
    for (int k = 0; k < 3; ++k) {
      const BootstrapAxis &x = a.axis[k], &y = b.axis[k];
      if (x.ellipse.zeta != y.ellipse.zeta || x.ellipse.eta != y.ellipse.eta ||
          x.ellipse.zetaDir.D != y.ellipse.zetaDir.D || x.ellipse.etaDir.I != y.ellipse.etaDir.I ||
          x.tauLo != y.tauLo || x.tauHi != y.tauHi)
        return false;
    }
    return true;
  };
  for (BootstrapKind kind : {BootstrapKind::Simple, BootstrapKind::Parametric}) {
    std::vector<BootstrapResult> inOrder;
    for (std::size_t p = 0; p < 4; ++p) inOrder.push_back(run(p, kind));
    std::vector<BootstrapResult> threaded(4);
    std::vector<std::thread> threads;
    for (std::size_t p = 4; p-- > 0;) threads.emplace_back([&, p] { threaded[p] = run(p, kind); });
    for (std::thread& t : threads) t.join();
    for (std::size_t p = 0; p < 4; ++p) EXPECT_TRUE(same(inOrder[p], threaded[p])) << p;
    // Sites 0 and 2 hold the same tensors but have streams of their own.
    EXPECT_FALSE(same(inOrder[0], inOrder[2]));
  }
}

// The stream is the program's own: these numbers must come out on every build,
// or seeded results would change with the compiler.
TEST(RandomStream, PinnedOutputs) {
  RandomStream r = SiteStream(1, 0);
  EXPECT_EQ(r.Next(), 0x33d8568a854cfab3ull);
  EXPECT_EQ(r.Next(), 0xf40076bca30538faull);
  EXPECT_DOUBLE_EQ(r.Normal(), -0.77540076352731269);
  EXPECT_NE(SiteStream(1, 1).Next(), 0x33d8568a854cfab3ull);
  EXPECT_NE(SiteStream(2, 0).Next(), 0x33d8568a854cfab3ull);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_LT(r.Below(7), 7u);
    const double u = r.Symmetric();
    EXPECT_TRUE(u >= -1 && u < 1);
  }
}

TEST(SiteStats, TwoSamplesIdenticalSamplesAndAnUndefinedOne) {
  const Measurement a = fixtures::kSiteA[0], b = fixtures::kSiteA[1];
  Measurement undefined = a;
  undefined.K1 = undefined.K2 = undefined.K3 = 0;
  const BootstrapOptions simple{BootstrapKind::Simple, 100, 1};
  const BootstrapOptions parametric{BootstrapKind::Parametric, 100, 1};

  // Two samples and an undefined one: the undefined sample is left out, Hext
  // has 6 degrees of freedom, both bootstraps run.
  const Measurement two[] = {a, undefined, b};
  const SiteStats s = ComputeSiteStats(two, Normalisation::Trace, simple, 0);
  EXPECT_EQ(s.count, 2);
  ASSERT_TRUE(s.hext.has_value());
  EXPECT_EQ(s.hext->nf, 6);
  EXPECT_NEAR(s.hext->fCrit, FisherQuantile(0.95, 5, 6), 0);
  EXPECT_TRUE(s.bootstrap.has_value());
  EXPECT_TRUE(ComputeSiteStats(two, Normalisation::Trace, parametric, 0).bootstrap.has_value());

  // Identical samples: no Hext sigma, so no Hext and no bootstrap of either
  // kind (every simple resample would be the same site: an ellipse of no size
  // and no direction).
  const Measurement same[] = {a, a, a};
  const SiteStats t = ComputeSiteStats(same, Normalisation::Trace, simple, 0);
  EXPECT_EQ(t.count, 3);
  EXPECT_FALSE(t.hext.has_value());
  EXPECT_FALSE(t.bootstrap.has_value());
  EXPECT_FALSE(ComputeSiteStats(same, Normalisation::Trace, parametric, 0).bootstrap.has_value());

  // One sample: a mean and its shape, nothing statistical.
  const Measurement one[] = {a};
  const SiteStats u = ComputeSiteStats(one, Normalisation::K1, simple, 0);
  EXPECT_EQ(u.count, 1);
  EXPECT_TRUE(u.shape.pj.has_value());
  EXPECT_FALSE(u.hext.has_value());
  EXPECT_FALSE(u.bootstrap.has_value());
  const Measurement none[] = {undefined};
  EXPECT_EQ(ComputeSiteStats(none, Normalisation::K1, simple, 0).count, 0);
}

}  // namespace
}  // namespace tensavg
