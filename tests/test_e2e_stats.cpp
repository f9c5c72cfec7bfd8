// The built program's field statistics: --report --stats on the worked sites
// against the reference software's values, the normalisation option, the
// means file with statistics, and the per-sample table.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "test_report_parsing.h"
#include "test_support.h"

namespace tensavg::testing {
namespace {

const std::string kWorked = std::string(TENSAVG_FIXTURES) + "/report/worked.dat";
const std::string kMeansFixture = std::string(TENSAVG_FIXTURES) + "/report/means.dat";

using Row = std::map<std::string, std::string>;

// The rows of a CSV text as maps from column name to field.
std::vector<Row> NamedRows(const std::string& csv) {
  const auto rows = ParseCsv(csv);
  std::vector<Row> named;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    Row row;
    for (std::size_t c = 0; c < rows[0].size() && c < rows[r].size(); ++c) {
      row[rows[0][c]] = rows[r][c];
    }
    named.push_back(row);
  }
  return named;
}

std::vector<Row> Report(const std::vector<std::string>& options, const std::string& file,
                        const TempDir& dir) {
  std::vector<std::string> args = {"--report"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(file);
  const RunResult r = RunTensavg(args, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return NamedRows(r.out);
}

double Number(const Row& row, const std::string& column) {
  const auto it = row.find(column);
  EXPECT_NE(it, row.end()) << column;
  EXPECT_FALSE(it == row.end() || it->second.empty()) << column;
  return it == row.end() || it->second.empty() ? NAN : std::stod(it->second);
}

struct Expected {
  const char* column;
  double value;
  double tolerance;  // absolute
};

// The worked sites' values (the "double" rows; trace normalisation). The file
// holds every value as a 32-bit float, which moves Hext's sigma and F by up
// to 1e-5 relative, so those are compared to 1e-4 relative.
TEST(StatsEndToEnd, WorkedSitesMatchTheReferenceValues) {
  TempDir dir;
  const auto rows = Report({"--stats", "--normalise", "trace"}, kWorked, dir);
  ASSERT_EQ(rows.size(), 2u);
  const std::vector<Expected> siteA = {
      {"kmax", 1020.3098, 2e-3},
      {"kint", 996.4079, 2e-3},
      {"kmin", 959.0873, 2e-3},
      {"k1_k2", 1.023988, 2e-6},
      {"k2_k3", 1.038913, 2e-6},
      {"k1_k3", 1.063834, 2e-6},
      {"pj", 1.064431, 2e-6},
      {"t", 0.233840, 2e-5},
      {"u", 0.219179, 2e-5},
      {"q", 0.485105, 2e-5},
      {"e", 1.014575, 2e-6},
      {"hext_nf", 30, 0},
      {"hext_sigma", 0.000742364, 1e-4 * 0.000742364},
      {"hext_f", 156.0663, 156e-4},
      {"hext_f12", 58.5317, 58e-4},
      {"hext_f23", 142.7006, 142e-4},
      {"hext_f_crit", 2.533555, 1e-6},
      {"hext_f12_crit", 3.315830, 1e-6},
      {"hext_e12", 6.7866, 2e-4},
      {"hext_e13", 2.6601, 2e-4},
      {"hext_e23", 4.3585, 2e-4},
  };
  const std::vector<Expected> siteB = {
      {"kmax", 399.7834, 1e-3},
      {"kint", 397.3024, 1e-3},
      {"kmin", 382.6291, 1e-3},
      {"k1_k2", 1.006245, 2e-6},
      {"k2_k3", 1.038349, 2e-6},
      {"k1_k3", 1.044833, 2e-6},
      {"pj", 1.048602, 2e-6},
      {"t", 0.716112, 2e-5},
      {"u", 0.710742, 2e-5},
      {"q", 0.155903, 2e-5},
      {"e", 1.031905, 2e-6},
      {"hext_nf", 66, 0},
      {"hext_sigma", 0.001224746, 1e-4 * 0.001224746},
      {"hext_f", 32.9400, 33e-4},
      {"hext_f12", 1.4743, 2e-4},
      {"hext_f23", 51.5681, 52e-4},
      {"hext_f_crit", 2.353809, 1e-6},
      {"hext_f12_crit", 3.135918, 1e-6},
      {"hext_e12", 36.1005, 1e-3},
      {"hext_e13", 6.0206, 2e-4},
      {"hext_e23", 7.0291, 2e-4},
  };
  for (int site = 0; site < 2; ++site) {
    SCOPED_TRACE(site == 0 ? "site A" : "site B");
    EXPECT_EQ(rows[site].at("normalisation"), "trace");
    for (const Expected& e : site == 0 ? siteA : siteB) {
      EXPECT_NEAR(Number(rows[site], e.column), e.value, e.tolerance) << e.column;
    }
  }
}

// The bootstrap's half-angles against the Monte Carlo mean and sd of the
// reference (seeds 101-200), within 4 sd; the eigenvalue bounds of the
// reference's seeded run, themselves random, within 15 % of the interval's width.
TEST(StatsEndToEnd, WorkedSitesBootstrapWithinMonteCarloError) {
  struct Axis {
    double zeta, zetaSd, eta, etaSd, tauLo, tauHi;
  };
  struct Case {
    const char* kind;
    int site;
    double kmean;
    Axis axes[3];
  } cases[] = {
      {"simple",
       0,
       991.935,
       {{3.34, 0.07, 0.40, 0.01, 0.342387, 0.343429},
        {3.53, 0.08, 1.01, 0.02, 0.334317, 0.335312},
        {2.73, 0.06, 0.82, 0.02, 0.321761, 0.322831}}},
      {"simple",
       1,
       393.238333,
       {{9.19, 0.22, 5.12, 0.10, 0.338511, 0.339313},
        {9.18, 0.22, 3.72, 0.08, 0.336382, 0.337158},
        {5.57, 0.11, 2.99, 0.07, 0.323853, 0.324750}}},
      {"parametric",
       0,
       991.935,
       {{4.46, 0.10, 1.96, 0.04, 0.342122, 0.343677},
        {4.38, 0.10, 3.75, 0.08, 0.334011, 0.335609},
        {3.80, 0.08, 2.13, 0.05, 0.321511, 0.322948}}},
      {"parametric",
       1,
       393.238333,
       {{26.89, 0.73, 3.48, 0.09, 0.338117, 0.339896},
        {26.93, 0.73, 4.69, 0.11, 0.336054, 0.337393},
        {4.91, 0.12, 3.24, 0.08, 0.323539, 0.325094}}},
  };
  TempDir dir;
  std::map<std::string, std::vector<Row>> reports;
  for (const char* kind : {"simple", "parametric"}) {
    reports[kind] =
        Report({"--stats", "--normalise", "trace", "--bootstrap-kind", kind}, kWorked, dir);
    ASSERT_EQ(reports[kind].size(), 2u);
  }
  const char* names[] = {"max", "int", "min"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.site == 0 ? " site A" : " site B"));
    const Row& row = reports[c.kind][c.site];
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(names[k]);
      const std::string prefix = std::string("boot_") + names[k] + "_";
      const Axis& a = c.axes[k];
      EXPECT_NEAR(Number(row, prefix + "zeta"), a.zeta, 4 * a.zetaSd);
      EXPECT_NEAR(Number(row, prefix + "eta"), a.eta, 4 * a.etaSd);
      EXPECT_GE(Number(row, prefix + "zeta"), Number(row, prefix + "eta"));
      const double slack = 0.15 * (a.tauHi - a.tauLo);
      EXPECT_NEAR(Number(row, prefix + "k_lo") / (3 * c.kmean), a.tauLo, slack);
      EXPECT_NEAR(Number(row, prefix + "k_hi") / (3 * c.kmean), a.tauHi, slack);
    }
  }
}

// k1 is the default and changes nothing; trace adds one column and moves the
// axes of site B by about 0.01 degree (its k1 and k2 lie close together).
TEST(StatsEndToEnd, NormalisationOption) {
  TempDir dir;
  const RunResult plain = RunTensavg({"--report", kWorked}, dir.path());
  const RunResult k1 = RunTensavg({"--report", "--normalise", "k1", kWorked}, dir.path());
  const RunResult trace = RunTensavg({"--report", "--normalise=trace", kWorked}, dir.path());
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(k1.out, plain.out);
  const std::string plainHeader = plain.out.substr(0, plain.out.find('\n'));
  EXPECT_EQ(plainHeader.substr(plainHeader.rfind(',') + 1), "excluded");
  EXPECT_EQ(trace.out.substr(0, trace.out.find('\n')), plainHeader + ",normalisation");

  const auto k1Rows = NamedRows(plain.out), traceRows = NamedRows(trace.out);
  ASSERT_EQ(traceRows.size(), 2u);
  EXPECT_EQ(traceRows[1].at("normalisation"), "trace");
  EXPECT_NEAR(Number(k1Rows[1], "dec_max"), 120.8446, 2e-3);
  EXPECT_NEAR(Number(traceRows[1], "dec_max"), 120.8515, 2e-3);
  EXPECT_NEAR(Number(k1Rows[1], "dec_min"), 214.2637, 2e-3);
  EXPECT_NEAR(Number(traceRows[1], "dec_min"), 214.2737, 2e-3);

  // The same rows in JSON, with the statistics as flat members.
  const RunResult json = RunTensavg(
      {"--report", "--format", "json", "--stats", "--bootstrap", "0", kWorked}, dir.path());
  ASSERT_EQ(json.status, 0) << json.err;
  const auto objects = JsonReader(json.out).Objects();
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].second.at("normalisation").text, "k1");
  EXPECT_EQ(objects[0].second.at("hext_nf").text, "30");
  EXPECT_EQ(objects[0].second.at("boot_max_zeta").kind, JsonValue::Kind::Null);
}

// The same numbers in the report and in the means file: a site's bootstrap
// stream follows from the seed and its position only.
TEST(StatsEndToEnd, MeansRowWithStatisticsIsTheReportRow) {
  TempDir dir;
  const RunResult report = RunTensavg({"--report", "--stats", "--seed", "7", kWorked}, dir.path());
  ASSERT_EQ(report.status, 0) << report.err;
  const RunResult run = RunTensavg(
      {"--keys", "Right G", "--means", "m.csv", "--stats", "--seed", "7", kWorked}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const auto reportRows = ParseCsv(report.out);
  const auto meansRows = ParseCsv(ReadFile(dir / "m.csv"));
  ASSERT_EQ(meansRows.size(), 2u);
  EXPECT_EQ(meansRows[0], reportRows[0]);
  EXPECT_EQ(meansRows[1], reportRows[2]);
  // Another seed gives other ellipses.
  const auto other =
      NamedRows(RunTensavg({"--report", "--stats", "--seed", "8", kWorked}, dir.path()).out);
  EXPECT_NE(other[1].at("boot_max_zeta"), NamedRows(report.out)[1].at("boot_max_zeta"));
}

// Two samples, identical samples, and a sample without a tensor: what is
// defined is shown and nothing else.
TEST(StatsEndToEnd, SmallAndDegenerateSites) {
  TempDir dir;
  const std::string a = "ANI,a,30.0,10.0,1050,123.6,19.7,1000,274.5,67.7,950\r\n";
  const std::string b = "ANI,b,40.0,5.0,1100,131.0,8.0,1020,277.0,80.0,900\r\n";
  const std::string none = "ANI,z,0,0,0,90,0,0,0,90,0\r\n";
  const std::string amo = "AMO,A1,10.5,2.1,S,M,0,0,A,120,40\r\n";
  WriteFile(dir / "small.dat", "SIT,1\r\nBLO,2\r\n" + amo + a + amo + b + "SIT,2\r\nBLO,2\r\n" +
                                   amo + a + amo + a + amo + none + "SIT,3\r\nBLO,1\r\n" + amo + a);
  const auto rows = Report({"--stats"}, "small.dat", dir);
  ASSERT_EQ(rows.size(), 3u);
  // Two samples: everything, Hext with 6 degrees of freedom.
  EXPECT_EQ(rows[0].at("hext_nf"), "6");
  EXPECT_FALSE(rows[0].at("boot_min_eta").empty());
  // Identical samples (and one left out): the shape, no Hext, no bootstrap.
  EXPECT_EQ(rows[1].at("selected"), "2");
  EXPECT_EQ(rows[1].at("excluded"), "2-A1[sma]");
  EXPECT_FALSE(rows[1].at("pj").empty());
  for (const char* column : {"hext_nf", "hext_sigma", "hext_e12", "boot_max_zeta", "boot_min_k_hi"})
    EXPECT_EQ(rows[1].at(column), "") << column;
  // One sample: no mean, so nothing after the normalisation's name.
  EXPECT_EQ(rows[2].at("normalisation"), "k1");
  for (const char* column : {"kmax", "pj", "t", "hext_f", "boot_int_eta"})
    EXPECT_EQ(rows[2].at(column), "") << column;
}

TEST(StatsEndToEnd, SampleTableHasEverySample) {
  TempDir dir;
  WriteFile(dir / "d.dat",
            "SIT,7\r\nBLO,2\r\nAMO,A1,10.5,2.1,S,M,0,0,A,120,40\r\n"
            "ANI,a,30.0,10.0,1050,123.6,19.7,1000,274.5,67.7,950\r\n"
            "AMO,A2,10.5,2.1,S,M,0,0,A,120,40\r\nANI,z,0,0,0,90,0,0,0,90,0\r\n"
            "SIT,8\r\nSIT,9\r\nBLO,3\r\nAMO,C1,10.5,2.1,S,M,0,0,A,120,40\r\n"
            "ANI,c,40.0,5.0,1100,131.0,8.0,1020,277.0,80.0,900\r\n");
  const RunResult csv = RunTensavg({"--samples", "d.dat"}, dir.path());
  ASSERT_EQ(csv.status, 0) << csv.err;
  const auto rows = NamedRows(csv.out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].at("site"), "1");
  EXPECT_EQ(rows[0].at("site_number"), "7");
  EXPECT_EQ(rows[0].at("defined"), "1");
  EXPECT_EQ(rows[0].at("kmax"), "1050");
  EXPECT_EQ(rows[0].at("shape"), "neutral");
  EXPECT_NEAR(Number(rows[0], "k1_k3"), 1050.0 / 950, 1e-6);
  EXPECT_NEAR(Number(rows[0], "u"), 0, 1e-7);
  EXPECT_EQ(rows[1].at("sample"), "2");
  EXPECT_EQ(rows[1].at("defined"), "0");
  for (const char* column : {"L", "shape", "k1_k2", "pj", "t", "e"})
    EXPECT_EQ(rows[1].at(column), "") << column;
  EXPECT_EQ(rows[2].at("site"), "3");  // site 2 has no samples
  EXPECT_EQ(rows[2].at("label"), "3-C1[sma]");

  const RunResult json = RunTensavg({"--samples", "--format", "json", "d.dat"}, dir.path());
  ASSERT_EQ(json.status, 0) << json.err;
  const auto objects = JsonReader(json.out).Objects();
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[2].second.at("site").text, "3");
  EXPECT_EQ(objects[1].second.at("pj").kind, JsonValue::Kind::Null);
}

TEST(StatsEndToEnd, BadStatisticsOptions) {
  TempDir dir;
  const std::vector<std::string> bad[] = {
      {"--normalise", "max", kWorked},
      {"--report", "--stats", "--bootstrap", "-1", kWorked},
      {"--report", "--stats", "--bootstrap", "10x", kWorked},
      {"--report", "--stats", "--bootstrap-kind", "jackknife", kWorked},
      {"--report", "--stats", "--seed", "", kWorked},
      {"--stats", kWorked},
      {"--report", "--bootstrap", "100", kWorked},
      {"--samples", "--report", kWorked},
      {"--samples", "--stats", kWorked},
      {"--samples", "--keys", "G", kWorked},
  };
  for (const auto& args : bad) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const RunResult r = RunTensavg(args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("--"), std::string::npos) << r.err;
  }
}

// A file that cannot be read: a message naming it, status 1, and nothing on
// standard output, not even a header.
TEST(StatsEndToEnd, MissingFileWritesNoHeader) {
  TempDir dir;
  for (const std::vector<std::string>& options : {std::vector<std::string>{"--samples"},
                                                  {"--report", "--stats"},
                                                  {"--report"},
                                                  {"--samples", "--format", "json"}}) {
    std::vector<std::string> args = options;
    args.push_back("gone.dat");
    const RunResult r = RunTensavg(args, dir.path());
    EXPECT_EQ(r.status, 1) << options[0];
    EXPECT_EQ(r.out, "") << options[0];
    EXPECT_NE(r.err.find("gone.dat"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace tensavg::testing
