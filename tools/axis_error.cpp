// axis_error: for every site of a data file, how far the screen's mean axes
// lie from exact ones, and how much of that is the solver's.
//
//   axis_error FILE
//
// One line per site: site position, site number, then in degrees
//   solver  the closed-form axes against an exact double solver of the same
//           float mean tensor (the solver's own error),
//   total   the closed-form axes against the exact axes of the mean of the
//           samples' K1-normalised tensors formed in double (solver plus float
//           storage),
// each the largest of the three axes, and `cond`, the smallest over the three
// principal values of |row2 x row3| / (|row2| |row3|) of T - lambda I (the
// sine of the angle between the two rows the solver takes its axis from).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "data/collection_source.h"
#include "data/file_error.h"
#include "stats/eigen_double.h"
#include "stats/site_stats.h"
#include "tensor/sample_parameters.h"
#include "tensor/site_mean.h"

namespace {

using namespace tensavg;

double LineAngle(const Vec3d& a, const Vec3d& b) {
  const double dot = a.x * b.x + a.y * b.y + a.z * b.z;
  const double na = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  const double nb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
  return std::acos(std::min(1.0, std::fabs(dot) / (na * nb))) * (180 / std::numbers::pi);
}

Vec3d ToVec3d(Vec3 v) {
  return {v.x, v.y, v.z};
}

double RowCondition(const Tensor6& t, double l) {
  const double r2[3] = {t.xy, t.yy - l, t.yz}, r3[3] = {t.xz, t.yz, t.zz - l};
  const double c[3] = {r2[1] * r3[2] - r2[2] * r3[1], r2[2] * r3[0] - r2[0] * r3[2],
                       r2[0] * r3[1] - r2[1] * r3[0]};
  const double n2 = std::hypot(r2[0], r2[1], r2[2]), n3 = std::hypot(r3[0], r3[1], r3[2]);
  if (n2 == 0 || n3 == 0) return 0;
  return std::hypot(c[0], c[1], c[2]) / (n2 * n3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: axis_error FILE\n");
    return 2;
  }
  try {
    const CollectionSource source(argv[1]);
    std::printf("site site_number solver total cond\n");
    for (int k = 1; k <= source.SiteCount(); ++k) {
      const SampleTable table = source.LoadSite(k);
      SiteSums sums;
      std::vector<Measurement> selected;
      for (const Sample& s : table.samples) {
        if (s.Selected && AddSampleToSums(sums, s.ani)) selected.push_back(s.ani);
      }
      const SiteMean mean = ComputeSiteMean(sums, selected);
      if (!mean.Defined) continue;
      const Tensor6& m = mean.MeanTensor;
      const SymEigen exactOfFloat = Decompose({m.xx, m.yy, m.zz, m.xy, m.yz, m.xz});
      const SiteStats exact = ComputeSiteStats(selected, Normalisation::K1, std::nullopt, 0);
      double solver = 0, total = 0, cond = 1;
      for (int a = 0; a < 3; ++a) {
        const Vec3d closed = ToVec3d(mean.MeanAxes[a]);
        solver = std::max(solver, LineAngle(closed, exactOfFloat.axis[a]));
        total = std::max(total, LineAngle(closed, exact.eigen.axis[a]));
        cond = std::min(cond, RowCondition(m, mean.lambda[a]));
      }
      std::printf("%d %g %.6f %.6f %.3g\n", k, source.Index().Entry(k).SiteNumber, solver, total, cond);
    }
  } catch (const FileError& e) {
    std::fprintf(stderr, "axis_error: %s\n", e.what());
    return 1;
  }
  return 0;
}
