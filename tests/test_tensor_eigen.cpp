// Independent checks against a library eigen solver and matrix inverse, used
// only here: the program itself uses neither.
#include <gtest/gtest.h>

#ifdef TENSAVG_HAVE_EIGEN

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "tensor/directions.h"
#include "tensor/principal_axes.h"
#include "tensor/sample_parameters.h"
#include "tensor/site_mean.h"

namespace tensavg {
namespace {

constexpr double kDeg = 180 / 3.14159265358979323846;

// Declination and inclination of a unit vector, in whichever hemisphere it is.
Direction ToDirection(const Eigen::Vector3d& u) {
  double d = std::atan2(u.y(), u.x()) * kDeg;
  if (d < 0) d += 360;
  const double i = std::asin(std::clamp(u.z(), -1.0, 1.0)) * kDeg;
  return {static_cast<float>(d), static_cast<float>(i), 1};
}

Eigen::Vector3d ToEigen(Vec3 v) {
  return {v.x, v.y, v.z};
}

// Angle in degrees between two lines (sign-insensitive).
double LineAngle(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
  const double c = std::fabs(a.normalized().dot(b.normalized()));
  return std::acos(std::min(c, 1.0)) * kDeg;
}

Eigen::Matrix3d RandomRotation(std::mt19937& rng, double maxAngleDegrees) {
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> uniform(0, 1);
  const Eigen::Vector3d axis = Eigen::Vector3d(normal(rng), normal(rng), normal(rng)).normalized();
  const double angle = uniform(rng) * maxAngleDegrees / kDeg;
  return Eigen::AngleAxisd(angle, axis).toRotationMatrix();
}

// Sites of samples with mutually perpendicular axes scattered round a random
// site orientation. Where the mean's principal values are well apart, the
// closed-form axes must agree with an iterative solver's.
TEST(PrincipalAxesCrossCheck, AgreesWithLibrarySolverOnRandomSites) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> sampleCount(2, 12);
  std::uniform_real_distribution<double> anisotropy(0.0, 0.3);
  int compared = 0;
  double worst = 0;
  constexpr int kSites = 400;
  for (int site = 0; site < kSites; ++site) {
    const Eigen::Matrix3d base = RandomRotation(rng, 180);
    const double scatter = std::uniform_real_distribution<double>(0, 40)(rng);
    const int n = sampleCount(rng);
    std::vector<Measurement> samples;
    SiteSums sums;
    for (int i = 0; i < n; ++i) {
      const Eigen::Matrix3d r = RandomRotation(rng, scatter) * base;
      const double k1 = 1000 * (1 + anisotropy(rng));
      const double k2 = 1000 * (1 + anisotropy(rng) * 0.5);
      const double k3 = 1000 * (1 - anisotropy(rng) * 0.5);
      const Direction a1 = ToDirection(r.col(0)), a2 = ToDirection(r.col(1)),
                      a3 = ToDirection(r.col(2));
      const Measurement m{a1.D, a1.I, static_cast<float>(std::max({k1, k2, k3})),
                          a2.D, a2.I, static_cast<float>(std::clamp(k2, k3, k1)),
                          a3.D, a3.I, static_cast<float>(std::min({k1, k2, k3}))};
      if (AddSampleToSums(sums, m)) samples.push_back(m);
    }
    const SiteMean mean = ComputeSiteMean(sums, samples);
    ASSERT_TRUE(mean.Defined);

    const Tensor6& t = mean.MeanTensor;
    Eigen::Matrix3d M;
    M << t.xx, t.xy, t.xz, t.xy, t.yy, t.yz, t.xz, t.yz, t.zz;
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(M);
    const Eigen::Vector3d values = solver.eigenvalues();  // ascending
    const double largest = values(2);
    // An axis is only as sharp as the gaps to its neighbours; near-equal
    // values leave it undetermined for either solver.
    const double gap = std::min(values(2) - values(1), values(1) - values(0)) / largest;
    if (gap < 2e-3) continue;

    ++compared;
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(testing::Message() << "site " << site << " axis " << k + 1);
      EXPECT_NEAR(mean.lambda[k], values(2 - k), 1e-6);
      // The cross product of rows two and three shrinks with the axis's north
      // component and vanishes in the east-down plane, so float rounding there
      // moves the axis by about 1e-5 degrees / |x|: compare only axes with x
      // of 0.01 or more.
      if (std::fabs(mean.MeanAxes[k].x) < 0.01f) continue;
      const double angle = LineAngle(ToEigen(mean.MeanAxes[k]), solver.eigenvectors().col(2 - k));
      worst = std::max(worst, angle);
      EXPECT_LT(angle, 0.01);
    }
  }
  // Guard against a generator that makes every site degenerate.
  EXPECT_GT(compared, kSites * 3 / 4);
  RecordProperty("compared", compared);
  RecordProperty("worst_angle_deg", std::to_string(worst));
}

// Axes that are not perpendicular: T must be the upper triangle of
// V diag(e) V^-1, the full similarity transform, not a symmetrised one.
// An axis close to the east-down plane makes rows 2 and 3 of T - lambda I
// nearly parallel; the axis then comes from the best pair of rows and keeps
// the accuracy of a well-conditioned one. Here V1 lies near the plane and V2
// in it (its product is not exactly zero once the tensor is stored in float):
// taken from rows 2 and 3, V1 was off by 0.04 to 0.2 degree and V2 by 90.
TEST(PrincipalAxesCrossCheck, AxisNearTheEastDownPlane) {
  for (const double north : {1e-3, 3e-4, 1e-4, 3e-5}) {
    SCOPED_TRACE(north);
    const Eigen::Vector3d v1 = Eigen::Vector3d(north, 0.8, 0.6).normalized();
    const Eigen::Vector3d v2 = v1.cross(Eigen::Vector3d(1, 0, 0)).normalized();
    const Eigen::Vector3d v3 = v1.cross(v2);
    const Eigen::Matrix3d m =
        1.02 * v1 * v1.transpose() + 1.0 * v2 * v2.transpose() + 0.97 * v3 * v3.transpose();
    const Tensor6 t = {static_cast<float>(m(0, 0)), static_cast<float>(m(0, 1)),
                       static_cast<float>(m(0, 2)), static_cast<float>(m(1, 1)),
                       static_cast<float>(m(1, 2)), static_cast<float>(m(2, 2))};
    Eigen::Matrix3d stored;
    stored << t.xx, t.xy, t.xz, t.xy, t.yy, t.yz, t.xz, t.yz, t.zz;
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> exact(stored);
    const PrincipalVectors pv = PrincipalAxes(t);
    const Vec3 got[3] = {pv.V1, pv.V2, pv.V3};
    for (int k = 0; k < 3; ++k) {
      EXPECT_LT(LineAngle(ToEigen(got[k]), exact.eigenvectors().col(2 - k)), 2e-3) << k;
    }
  }
}

TEST(SampleTensorCrossCheck, ObliqueAxesAreTheSimilarityTransform) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> declination(0, 360), inclination(-80, 80),
      value(0.5f, 1.5f);
  int checked = 0;
  while (checked < 100) {
    const Measurement m{declination(rng), inclination(rng), value(rng),
                        declination(rng), inclination(rng), value(rng),
                        declination(rng), inclination(rng), value(rng)};
    const SampleTensorResult r = SampleTensor(m);
    ASSERT_TRUE(r.Defined);
    Eigen::Matrix3d V;
    V.col(0) = ToEigen(r.s1);
    V.col(1) = ToEigen(r.s2);
    V.col(2) = ToEigen(r.s3);
    // Far from coplanar, so that float rounding stays small against the result.
    if (std::fabs(V.determinant()) < 0.2) continue;
    ++checked;
    const double k1 = m.K1;
    const Eigen::Vector3d e(1, m.K2 / k1, m.K3 / k1);
    const Eigen::Matrix3d T = V * e.asDiagonal() * V.inverse();
    const double scale = T.cwiseAbs().maxCoeff();
    SCOPED_TRACE(checked);
    EXPECT_NEAR(r.T.xx, T(0, 0), 2e-6 * scale);
    EXPECT_NEAR(r.T.xy, T(0, 1), 2e-6 * scale);
    EXPECT_NEAR(r.T.xz, T(0, 2), 2e-6 * scale);
    EXPECT_NEAR(r.T.yy, T(1, 1), 2e-6 * scale);
    EXPECT_NEAR(r.T.yz, T(1, 2), 2e-6 * scale);
    EXPECT_NEAR(r.T.zz, T(2, 2), 2e-6 * scale);
  }
}

}  // namespace
}  // namespace tensavg

#endif  // TENSAVG_HAVE_EIGEN
