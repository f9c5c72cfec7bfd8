/*
 * Turns a site's tensors into nb resampled mean tensors and measures the scatter of their
 * eigenvalues and axes. Bootstrap sizes the tau and axes arrays first; one of two resampling loops
 * then fills slot b of each through Record. Both draw from one RandomStream passed by reference,
 * so the order of draws fixes the result for a seed. The three axes are then treated in turn:
 * flip, fit, scale, and take the eigenvalue bounds.
 */
#include "stats/bootstrap.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "stats/hext.h"
#include "stats/random_stream.h"
#include "stats/tensor_double.h"

namespace tensavg {
namespace {

constexpr double kDegrees = 180 / std::numbers::pi;
// -2 ln 0.05: the 95 % point of chi-square with two degrees of freedom.
constexpr double kChiSquare2At95 = 5.991464547107979;

double Dot(const Vec3d& a, const Vec3d& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// One resample's eigenvalues (divided by their sum) and axes.
void Record(const SymTensor& mean, std::size_t b, std::vector<double> (&tau)[3],
            std::vector<Vec3d> (&axes)[3]) {
  const SymEigen e = Decompose(mean);
  const double sum = e.value[0] + e.value[1] + e.value[2];
  for (int k = 0; k < 3; ++k) {
    // The noisy parametric means need not keep unit trace, so the division is what makes tau
    // comparable between resamples.
    tau[k][b] = e.value[k] / sum;
    axes[k][b] = e.axis[k];
  }
}

void SimpleResamples(std::span<const SymTensor> s, RandomStream& random,
                     std::vector<double> (&tau)[3], std::vector<Vec3d> (&axes)[3]) {
  const auto n = static_cast<std::uint32_t>(s.size());
  const double inverse = 1.0 / n;
  for (std::size_t b = 0; b < tau[0].size(); ++b) {
    SymTensor sum;
    for (std::uint32_t i = 0; i < n; ++i) sum += s[random.Below(n)];
    const SymTensor mean = {sum.xx * inverse, sum.yy * inverse, sum.zz * inverse,
                            sum.xy * inverse, sum.yz * inverse, sum.xz * inverse};
    Record(mean, b, tau, axes);
  }
}

// The pseudo-site's mean is A6^-1 applied to the mean of the noisy readings,
// the same as the mean of each specimen's A6^-1 (K_i + eps_i): A6 is linear.
void ParametricResamples(std::span<const SymTensor> s, double sigma, RandomStream& random,
                         std::vector<double> (&tau)[3], std::vector<Vec3d> (&axes)[3]) {
  const std::size_t n = s.size();
  // The sums of the clean readings are the same for every resample, so they are taken once and
  // only the noise is drawn anew.
  double readings[6] = {0, 0, 0, 0, 0, 0};
  for (const SymTensor& t : s) {
    readings[0] += t.xx;
    readings[1] += t.yy;
    readings[2] += t.zz;
    readings[3] += t.xy + (t.xx + t.yy) / 2;
    readings[4] += t.yz + (t.yy + t.zz) / 2;
    readings[5] += t.xz + (t.xx + t.zz) / 2;
  }
  const double inverse = 1.0 / static_cast<double>(n);
  for (std::size_t b = 0; b < tau[0].size(); ++b) {
    double noise[6] = {0, 0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
      // Unit normals are summed here and scaled by sigma afterwards. Swapping the two loops would
      // give the draws to other readings and change the result for a seed.
      for (double& e : noise) e += random.Normal();
    }
    double k[6];
    for (int j = 0; j < 6; ++j) k[j] = (readings[j] + sigma * noise[j]) * inverse;
    // The half sums come off using the noisy diagonal, so noise in k[0] also reaches xy and xz.
    // Without noise, xx = 0.34, yy = 0.33 and xy = 0.01 read as 0.345, and 0.345 - 0.335 gives
    // 0.01 back.
    const SymTensor mean = {k[0],
                            k[1],
                            k[2],
                            k[3] - (k[0] + k[1]) / 2,
                            k[4] - (k[1] + k[2]) / 2,
                            k[5] - (k[0] + k[2]) / 2};
    Record(mean, b, tau, axes);
  }
}

}  // namespace

void FlipToPrincipalSide(std::span<Vec3d> directions) {
  Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
  for (const Vec3d& x : directions) {
    const Eigen::Vector3d v(x.x, x.y, x.z);
    // x and -x add the same product, so the principal direction does not depend on the signs the
    // axes arrive with.
    scatter += v * v.transpose();
  }
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(scatter);
  Eigen::Vector3d p = solver.eigenvectors().col(2);
  if (p.z() < 0) p = -p;
  const Vec3d principal = {p.x(), p.y(), p.z()};
  for (Vec3d& x : directions) {
    if (Dot(x, principal) < 0) x = {-x.x, -x.y, -x.z};
  }
}

KentFit KentEllipse(std::span<const Vec3d> directions, double nn) {
  Vec3d sum;
  for (const Vec3d& x : directions) sum = {sum.x + x.x, sum.y + x.y, sum.z + x.z};
  KentFit fit;
  // The mean direction as it is, not turned into the lower hemisphere: the
  // frame below is built on it.
  const double r = std::sqrt(Dot(sum, sum));
  double D = std::atan2(sum.y, sum.x) * kDegrees;
  if (D < 0) D += 360;
  // A zero sum would divide by zero without the test, and rounding could push the ratio just past
  // 1, where asin gives NaN.
  const double I = r > 0 ? std::asin(std::clamp(sum.z / r, -1.0, 1.0)) * kDegrees : 0;
  fit.mean = LowerDirection(sum);

  const double cd = std::cos(D / kDegrees), sd = std::sin(D / kDegrees);
  const double ci = std::cos(I / kDegrees), si = std::sin(I / kDegrees);
  // An orthonormal frame: h3 is the mean direction, h2 is horizontal and h1 completes it. D = 0
  // and I = 0 give h1 = (0, 0, -1), h2 = (0, 1, 0), h3 = (1, 0, 0).
  const Vec3d h1 = {si * cd, si * sd, -ci};
  const Vec3d h2 = {-sd, cd, 0};
  const Vec3d h3 = {ci * cd, ci * sd, si};

  double b11 = 0, b12 = 0, b22 = 0;
  for (const Vec3d& x : directions) {
    const double a = Dot(h1, x), b = Dot(h2, x);
    b11 += a * a;
    b12 += a * b;
    b22 += b * b;
  }
  b11 /= nn;
  b12 /= nn;
  b22 /= nn;
  // The plain arctangent; a block with no spread (all directions equal) has no
  // preferred turn.
  const double psi = (b11 - b22 == 0 && b12 == 0) ? 0 : 0.5 * std::atan(2 * b12 / (b11 - b22));
  // psi stays within 45 degrees either way, so g1 need not be the direction of larger spread: b11
  // = 1, b22 = 3, b12 = 0 gives psi = 0 with g2 the wider. The swap further down puts the two in
  // order.
  const double cp = std::cos(psi), sp = std::sin(psi);
  const Vec3d g1 = {cp * h1.x + sp * h2.x, cp * h1.y + sp * h2.y, cp * h1.z + sp * h2.z};
  const Vec3d g2 = {-sp * h1.x + cp * h2.x, -sp * h1.y + cp * h2.y, -sp * h1.z + cp * h2.z};

  double mu = 0, q1 = 0, q2 = 0;
  for (const Vec3d& x : directions) {
    const double y1 = Dot(g1, x), y2 = Dot(g2, x);
    mu += Dot(h3, x);
    q1 += y1 * y1;
    q2 += y2 * y2;
  }
  const double count = static_cast<double>(directions.size());
  mu /= count;
  q1 /= count;
  q2 /= count;
  // The moments are averaged over the count of directions, while nn enters only here. With q1 =
  // 0.01, mu close to 1 and nn = 1000, the root is about 0.0077 and the half-angle about 0.44
  // degrees, or 14 after Bootstrap's scaling.
  const double c = kChiSquare2At95 / (nn * mu * mu);
  const auto halfAngle = [](double root) { return root >= 1 ? 90.0 : std::asin(root) * kDegrees; };
  double eta = halfAngle(std::sqrt(q1 * c)), zeta = halfAngle(std::sqrt(q2 * c));
  AxisDirection etaDir = LowerDirection(g1), zetaDir = LowerDirection(g2);
  if (eta > zeta) {
    std::swap(eta, zeta);
    std::swap(etaDir, zetaDir);
  }
  fit.zeta = zeta;
  fit.eta = eta;
  fit.zetaDir = zetaDir;
  fit.etaDir = etaDir;
  return fit;
}

std::optional<BootstrapResult> Bootstrap(std::span<const SymTensor> unitTrace, double kmean,
                                         const BootstrapOptions& options,
                                         std::uint64_t sitePosition) {
  if (unitTrace.size() < 2 || options.resamples < 1) return std::nullopt;
  const auto nb = static_cast<std::size_t>(options.resamples);
  std::vector<double> tau[3] = {std::vector<double>(nb), std::vector<double>(nb),
                                std::vector<double>(nb)};
  std::vector<Vec3d> axes[3] = {std::vector<Vec3d>(nb), std::vector<Vec3d>(nb),
                                std::vector<Vec3d>(nb)};
  RandomStream random = SiteStream(options.seed, sitePosition);
  if (options.kind == BootstrapKind::Simple) {
    SimpleResamples(unitTrace, random, tau, axes);
  } else {
    const std::optional<HextStats> hext = HextStatistics(unitTrace);
    if (!hext) return std::nullopt;
    ParametricResamples(unitTrace, hext->sigma, random, tau, axes);
  }

  BootstrapResult result;
  const double scale = std::sqrt(static_cast<double>(nb));
  for (int k = 0; k < 3; ++k) {
    // This must come before the fit: KentEllipse adds the axes as vectors, and opposite ends of
    // one line would cancel.
    FlipToPrincipalSide(axes[k]);
    BootstrapAxis& a = result.axis[k];
    a.ellipse = KentEllipse(axes[k], static_cast<double>(nb));
    a.ellipse.zeta *= scale;
    a.ellipse.eta *= scale;
    std::sort(tau[k].begin(), tau[k].end());
    // Indices count from 0: nb = 1000 takes elements 25 and 975, and nb = 1 takes element 0 for
    // both. Sorting has parted tau from the axes of the same resample, which nothing below pairs
    // again.
    a.tauLo = tau[k][static_cast<std::size_t>(std::floor(0.025 * static_cast<double>(nb)))];
    a.tauHi = tau[k][static_cast<std::size_t>(std::floor(0.975 * static_cast<double>(nb)))];
    a.kLo = 3 * a.tauLo * kmean;
    a.kHi = 3 * a.tauHi * kmean;
  }
  return result;
}

}  // namespace tensavg
