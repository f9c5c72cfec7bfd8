// genformats: writes the same synthetic specimens in one of the field's
// formats or as a collection file, for timing the readers against the
// collection reader on the same data.
//
//   genformats --format magic|asc|k15|s|collection [--sites S] [--specimens N]
//              [--seed K] [--out FILE]
//
// Site k's specimens are named `Sk-n` (k from 1, n from 1), so
// `--site-pattern "^(S\d+)-"` groups the formats that name no site. Each
// specimen has principal values K1 > K2 > K3 on perpendicular axes chosen in
// geographic coordinates, and an orientation of its X axis (azimuth, plunge);
// its specimen-frame tensor is the geographic one turned back. MagIC gets a
// -1 and a 0 row per specimen (and samples.txt is not written: the site
// column is given); ASC gets the Specimen and Geograph systems (4 decimals,
// as the instrument prints them); K15 gets the fifteen readings of the
// specimen-frame tensor; s files get the geographic tensor, named. The
// collection holds the geographic principal values and axes and the
// orientation angles. The output depends only on the arguments.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "formats/coordinates.h"
#include "formats/writers.h"

namespace {

using tensavg::SymTensor;

constexpr double kRad = std::numbers::pi / 180;

struct Options {
  std::string format = "magic";
  int sites = 10, specimens = 20;
  unsigned seed = 1;
  std::string out;
};

struct Generated {
  std::string name, site;
  std::array<double, 3> k;                    // K1 > K2 > K3, SI
  std::array<std::array<double, 3>, 3> axes;  // unit vectors, lower hemisphere
  tensavg::Orientation orientation;
  SymTensor geographic, specimen;  // unit trace
};

std::array<double, 3> Cross(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

std::array<double, 3> Unit(std::array<double, 3> v) {
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (double& x : v) x /= n;
  if (v[2] < 0)
    for (double& x : v) x = -x;
  return v;
}

// The tensor that turns geographic back to specimen axes: A^T M A, the
// inverse of the orientation's rotation.
SymTensor ToSpecimen(const SymTensor& g, const tensavg::Orientation& o) {
  const double ca = std::cos(o.azimuth * kRad), sa = std::sin(o.azimuth * kRad);
  const double cp = std::cos(o.plunge * kRad), sp = std::sin(o.plunge * kRad);
  const double a[3][3] = {{ca * cp, -sa, -ca * sp}, {sa * cp, ca, -sa * sp}, {sp, 0, cp}};
  const double m[3][3] = {{g.xx, g.xy, g.xz}, {g.xy, g.yy, g.yz}, {g.xz, g.yz, g.zz}};
  double r[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) r[i][j] += a[p][i] * m[p][q] * a[q][j];
  return {r[0][0], r[1][1], r[2][2], r[0][1], r[1][2], r[0][2]};
}

std::vector<Generated> Generate(const Options& options) {
  std::mt19937 engine(options.seed);
  auto uniform = [&](double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(engine() >> 8) * (1.0 / 16777216.0);
  };
  std::vector<Generated> all;
  all.reserve(static_cast<std::size_t>(options.sites) * options.specimens);
  for (int site = 1; site <= options.sites; ++site) {
    // Axes away from the horizontal, where a lower-hemisphere axis may flip.
    const double siteD = uniform(0, 360), siteI = uniform(15, 60);
    for (int n = 1; n <= options.specimens; ++n) {
      Generated g;
      g.site = "S" + std::to_string(site);
      g.name = g.site + "-" + std::to_string(n);
      const double d = (siteD + uniform(-15, 15)) * kRad, i = (siteI + uniform(-10, 10)) * kRad;
      const std::array<double, 3> v1 = {std::cos(d) * std::cos(i), std::sin(d) * std::cos(i),
                                        std::sin(i)};
      const std::array<double, 3> helper =
          std::fabs(v1[2]) < 0.9 ? std::array<double, 3>{0, 0, 1} : std::array<double, 3>{1, 0, 0};
      const auto h3 = Unit(Cross(v1, helper));
      const auto h2 = Unit(Cross(h3, v1));
      // Turned about v1, so that neither K2 nor K3 lies horizontal.
      const double phi = uniform(20, 70) * kRad;
      std::array<double, 3> v2, v3;
      for (int p = 0; p < 3; ++p) {
        v2[p] = std::cos(phi) * h2[p] + std::sin(phi) * h3[p];
        v3[p] = -std::sin(phi) * h2[p] + std::cos(phi) * h3[p];
      }
      g.axes = {Unit(v1), Unit(v2), Unit(v3)};
      const double km = uniform(100e-6, 2000e-6);
      // tau1 - 1/3 = a, 1/3 - tau3 = b with a / 2 < b < 2 a: tau1 > tau2 > tau3.
      const double a = uniform(0.01, 0.03), b = a * uniform(0.6, 1.8);
      const double t1 = 1.0 / 3 + a, t3 = 1.0 / 3 - b;
      const std::array<double, 3> tau = {t1, 1 - t1 - t3, t3};
      double m[3][3] = {};
      for (int k = 0; k < 3; ++k) {
        g.k[k] = 3 * tau[k] * km;
        for (int p = 0; p < 3; ++p)
          for (int q = 0; q < 3; ++q) m[p][q] += tau[k] * g.axes[k][p] * g.axes[k][q];
      }
      g.geographic = {m[0][0], m[1][1], m[2][2], m[0][1], m[1][2], m[0][2]};
      g.orientation = {uniform(0, 360), uniform(-80, 80)};
      g.specimen = ToSpecimen(g.geographic, g.orientation);
      all.push_back(g);
    }
  }
  return all;
}

double Declination(const std::array<double, 3>& v) {
  const double d = std::atan2(v[1], v[0]) / kRad;
  return d < 0 ? d + 360 : d;
}
double Inclination(const std::array<double, 3>& v) {
  return std::asin(v[2]) / kRad;
}

void WriteAsc(std::ostream& out, const std::vector<Generated>& all) {
  char line[200];
  for (const Generated& g : all) {
    // O.P. 12 90 12 90: the block's Dip is the plunge + 90.
    std::snprintf(line, sizeof line,
                  "%-16s ANISOTROPY OF SUSCEPTIBILITY    Program SAFYR ver.2.6\n*******\n\n"
                  "Azi %5.0f      O.P. :  12  90  12  90                 Nom. vol. 10.00\n\n",
                  g.name.c_str(), g.orientation.azimuth);
    out << line;
    std::snprintf(line, sizeof line,
                  "Dip %5.0f      Demag. fac. :  NO   Holder -4.12E-06   Act. vol.  9.80\n\n\n",
                  g.orientation.plunge + 90);
    out << line;
    out << "T1          F1          L1                T2          F2          L2\n\n"
           "00         0/0         0/0                00         0/0         0/0\n\n"
           "  Field         Mean      Standard              Tests for anisotropy\n\n"
           "  [A/m]         susc.     err. [%]             F        F12        F23\n\n";
    const double km = (g.k[0] + g.k[1] + g.k[2]) / 3;
    std::snprintf(line, sizeof line,
                  " 300 F1       %.2fE-06     0.092           48.3       31.7        6.4\n\n\n",
                  km * 1e6);
    out << line;
    out << "                  Principal directions             Normed tensor\n\n";
    // Orientation angles are written as whole degrees, as the instrument
    // does; the tensors were made with the exact ones.
    for (const auto& [label, s] : {std::pair{"Specimen", g.specimen}, {"Geograph", g.geographic}}) {
      std::snprintf(line, sizeof line, "%-8s  D %10d %7d %7d %13.4f %8.4f %8.4f\n", label, 0, 0, 0,
                    3 * s.xx, 3 * s.yy, 3 * s.zz);
      out << line;
      std::snprintf(line, sizeof line, "system    I %10d %7d %7d %13.4f %8.4f %8.4f\n\n", 0, 0, 0,
                    3 * s.xy, 3 * s.yz, 3 * s.xz);
      out << line;
    }
    out << "\n03-14-2011\n";
  }
}

// The directions of the fifteen positions (specimen frame).
constexpr double kPositions[15][2] = {{315, 0},  {225, 0},   {180, 0}, {135, 0},  {45, 0},
                                      {90, -45}, {270, -45}, {270, 0}, {270, 45}, {90, 45},
                                      {180, 45}, {180, -45}, {0, -90}, {0, -45},  {0, 45}};

void WriteK15(std::ostream& out, const std::vector<Generated>& all) {
  char line[200];
  for (const Generated& g : all) {
    std::snprintf(line, sizeof line, "%s  %.4f  %.4f\n", g.name.c_str(), g.orientation.azimuth,
                  g.orientation.plunge);
    out << line;
    const double scale = (g.k[0] + g.k[1] + g.k[2]) * 1e6;  // micro-SI, bulk = scale / 3
    const SymTensor& s = g.specimen;
    for (int i = 0; i < 15; ++i) {
      const double d = kPositions[i][0] * kRad, inc = kPositions[i][1] * kRad;
      const double u[3] = {std::cos(d) * std::cos(inc), std::sin(d) * std::cos(inc), std::sin(inc)};
      const double k = s.xx * u[0] * u[0] + s.yy * u[1] * u[1] + s.zz * u[2] * u[2] +
                       2 * (s.xy * u[0] * u[1] + s.yz * u[1] * u[2] + s.xz * u[0] * u[2]);
      std::snprintf(line, sizeof line, "%12.5f%s", k * scale, i % 5 == 4 ? "\n" : " ");
      out << line;
    }
  }
}

void WriteS(std::ostream& out, const std::vector<Generated>& all) {
  char line[200];
  for (const Generated& g : all) {
    const SymTensor& s = g.geographic;
    std::snprintf(line, sizeof line, "%s %.8f %.8f %.8f %.8f %.8f %.8f\n", g.name.c_str(), s.xx,
                  s.yy, s.zz, s.xy, s.yz, s.xz);
    out << line;
  }
}

void WriteMagic(std::ostream& out, const std::vector<Generated>& all) {
  std::vector<tensavg::MagicRow> rows;
  rows.reserve(all.size() * 2);
  for (const Generated& g : all) {
    const double km = (g.k[0] + g.k[1] + g.k[2]) / 3;
    rows.push_back({g.name, g.name, g.site, g.specimen, km, -1, true});
    rows.push_back({g.name, g.name, g.site, g.geographic, km, 0, true});
  }
  tensavg::WriteMagicSpecimens(out, rows);
}

void WriteCollectionFile(std::ostream& out, const std::vector<Generated>& all) {
  std::vector<tensavg::CollectionSite> sites;
  for (const Generated& g : all) {
    if (sites.empty() || sites.back().name != g.site) sites.push_back({g.site, {}});
    tensavg::CollectionSample s{g.name};
    s.D1 = Declination(g.axes[0]), s.I1 = Inclination(g.axes[0]), s.K1 = g.k[0];
    s.D2 = Declination(g.axes[1]), s.I2 = Inclination(g.axes[1]), s.K2 = g.k[1];
    s.D3 = Declination(g.axes[2]), s.I3 = Inclination(g.axes[2]), s.K3 = g.k[2];
    s.orient1 = g.orientation.azimuth;
    s.orient2 = -g.orientation.plunge;
    sites.back().samples.push_back(s);
  }
  tensavg::WriteCollection(out, "genformats", sites);
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (arg == "--format") {
      options.format = value;
    } else if (arg == "--sites") {
      options.sites = std::atoi(value);
    } else if (arg == "--specimens") {
      options.specimens = std::atoi(value);
    } else if (arg == "--seed") {
      options.seed = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
    } else if (arg == "--out") {
      options.out = value;
    } else {
      return false;
    }
  }
  return options.sites > 0 && options.specimens > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::cerr << "usage: genformats --format magic|asc|k15|s|collection [--sites S] "
                 "[--specimens N] [--seed K] [--out FILE]\n";
    return 2;
  }
  std::ofstream file;
  if (!options.out.empty()) {
    file.open(options.out, std::ios::binary);
    if (!file) {
      std::cerr << "genformats: cannot write " << options.out << "\n";
      return 1;
    }
  }
  std::ostream& out = options.out.empty() ? std::cout : file;
  const std::vector<Generated> all = Generate(options);
  if (options.format == "magic") {
    WriteMagic(out, all);
  } else if (options.format == "asc") {
    WriteAsc(out, all);
  } else if (options.format == "k15") {
    WriteK15(out, all);
  } else if (options.format == "s") {
    WriteS(out, all);
  } else if (options.format == "collection") {
    WriteCollectionFile(out, all);
  } else {
    std::cerr << "genformats: unknown format " << options.format << "\n";
    return 2;
  }
  return out ? 0 : 1;
}
