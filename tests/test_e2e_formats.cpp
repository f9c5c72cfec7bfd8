// The field's formats through the real binary: every format in every mode,
// the two round trips (--convert, --samples --format magic), the files that
// are refused and the options that go with the formats.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "test_report_parsing.h"
#include "test_support.h"

namespace tensavg::testing {
namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) {
  return std::string(TENSAVG_FIXTURES) + "/formats/" + name;
}

// Every format, with one of its specimens' names and the sites it gives.
const struct FormatCase {
  const char* file;
  const char* format;
  int sites;
} kFormats[] = {
    {"magic_table.txt", "magic", 2}, {"curated.txt", "magic", 2}, {"synthetic.asc", "asc", 1},
    {"synthetic.k15", "k15", 1},   {"synthetic.s", "s", 1},
};

using Table = std::vector<std::map<std::string, std::string>>;

Table Rows(const std::string& csv) {
  const auto rows = ParseCsv(csv);
  Table table;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < rows[0].size() && c < rows[r].size(); ++c) {
      row[rows[0][c]] = rows[r][c];
    }
    table.push_back(row);
  }
  return table;
}

// The means of two reports agree to 1e-6 relative and 0.001 degree.
void ExpectSameMeans(const std::map<std::string, std::string>& a,
                     const std::map<std::string, std::string>& b) {
  for (const char* column : {"kmean", "kmax", "kint", "kmin"}) {
    ASSERT_EQ(a.at(column).empty(), b.at(column).empty()) << column;
    if (a.at(column).empty()) continue;
    const double x = std::stod(a.at(column)), y = std::stod(b.at(column));
    EXPECT_NEAR(x, y, 1e-6 * std::fabs(x)) << column;
  }
  for (const char* column : {"dec_max", "inc_max", "dec_int", "inc_int", "dec_min", "inc_min"}) {
    if (a.at(column).empty()) continue;
    double gap = std::fabs(std::stod(a.at(column)) - std::stod(b.at(column)));
    gap = std::min(gap, 360 - gap);
    EXPECT_LT(gap, 0.001) << column;
  }
}

TEST(Formats, EveryFormatInEveryMode) {
  TempDir dir;
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.file);
    const RunResult report = RunTensavg({"--report", Fixture(c.file)}, dir.path());
    ASSERT_EQ(report.status, 0) << report.err;
    const Table rows = Rows(report.out);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.sites));
    EXPECT_FALSE(rows[0].at("site_number").empty());

    // Forcing the format reads the same.
    const RunResult forced =
        RunTensavg({"--report", "--input-format", c.format, Fixture(c.file)}, dir.path());
    EXPECT_EQ(forced.out, report.out);

    const RunResult samples = RunTensavg({"--samples", Fixture(c.file)}, dir.path());
    EXPECT_EQ(samples.status, 0) << samples.err;
    int count = 0;
    for (const auto& row : rows) count += std::stoi(row.at("samples"));
    EXPECT_EQ(Rows(samples.out).size(), static_cast<std::size_t>(count));

    const RunResult screen =
        RunTensavg({"--keys", "Down Enter", "--text", "t.txt", Fixture(c.file)}, dir.path());
    EXPECT_EQ(screen.status, 0) << screen.err;
    const auto text = TextRows(ReadFile(dir / "t.txt"));
    ASSERT_EQ(text.size(), 30u);
    // The band names the first site, as much of it as fits.
    EXPECT_NE(text[1].find(rows[0].at("site_number").substr(0, 5)), std::string::npos) << text[1];
  }
}

// --convert, read back, gives the same counts, and the same means where no
// sample was deselected (the collection format has no selection flag).
TEST(Formats, ConvertThenReadGivesTheSameMeans) {
  TempDir dir;
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.file);
    const RunResult converted = RunTensavg({"--convert", Fixture(c.file)}, dir.path());
    ASSERT_EQ(converted.status, 0) << converted.err;
    ASSERT_EQ(converted.out.rfind("COL,", 0), 0u);
    WriteFile(dir / "converted.dat", converted.out);
    const Table original = Rows(RunTensavg({"--report", Fixture(c.file)}, dir.path()).out);
    const RunResult back = RunTensavg({"--report", "converted.dat"}, dir.path());
    ASSERT_EQ(back.status, 0) << back.err;
    const Table read = Rows(back.out);
    ASSERT_EQ(read.size(), original.size());
    int deselected = 0;
    for (std::size_t k = 0; k < read.size(); ++k) {
      EXPECT_EQ(read[k].at("samples"), original[k].at("samples"));
      EXPECT_EQ(read[k].at("samples"), read[k].at("selected"));
      deselected += std::stoi(original[k].at("samples")) - std::stoi(original[k].at("selected"));
      if (original[k].at("samples") == original[k].at("selected")) {
        ExpectSameMeans(original[k], read[k]);
      }
    }
    EXPECT_EQ(converted.err.find("deselected") != std::string::npos, deselected > 0)
        << converted.err;
  }
}

// A curated table written as MagIC and read again: the same means and the
// same selections, the operator's choices of --selection among them.
TEST(Formats, MagicExportThenReadKeepsMeansAndSelections) {
  TempDir dir;
  fs::copy_file(Fixture("curated.txt"), dir / "curated.txt");
  // Sample 1 of site 1 left out by the operator; site 2 has a `b` row.
  const RunResult session = RunTensavg(
      {"--keys", "Enter", "--selection", "sel.csv", "--text", "t.txt", "curated.txt"}, dir.path());
  ASSERT_EQ(session.status, 0) << session.err;
  for (const bool withSelection : {false, true}) {
    SCOPED_TRACE(withSelection);
    std::vector<std::string> chosen;
    if (withSelection) chosen = {"--selection", "sel.csv"};
    auto run = [&](std::vector<std::string> args, const std::string& file) {
      args.insert(args.end(), chosen.begin(), chosen.end());
      args.push_back(file);
      return RunTensavg(args, dir.path());
    };
    const RunResult magic = run({"--samples", "--format", "magic"}, "curated.txt");
    ASSERT_EQ(magic.status, 0) << magic.err;
    ASSERT_EQ(magic.out.rfind("tab\tspecimens\n", 0), 0u);
    WriteFile(dir / "export.txt", magic.out);

    const Table original = Rows(run({"--report"}, "curated.txt").out);
    const Table read = Rows(RunTensavg({"--report", "export.txt"}, dir.path()).out);
    ASSERT_EQ(read.size(), original.size());
    EXPECT_EQ(original[0].at("selected"), withSelection ? "2" : "3");
    for (std::size_t k = 0; k < read.size(); ++k) {
      EXPECT_EQ(read[k].at("selected"), original[k].at("selected"));
      EXPECT_EQ(read[k].at("excluded"), original[k].at("excluded"));
      ExpectSameMeans(original[k], read[k]);
    }
    // --samples follows the selection as well.
    const Table samples = Rows(run({"--samples"}, "curated.txt").out);
    const Table samplesBack = Rows(RunTensavg({"--samples", "export.txt"}, dir.path()).out);
    ASSERT_EQ(samplesBack.size(), samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
      EXPECT_EQ(samplesBack[k].at("selected"), samples[k].at("selected")) << k;
    }
    EXPECT_EQ(samples[0].at("selected"), withSelection ? "0" : "1");
  }
}

// MagIC sites through the samples table, beside the specimens table or named;
// a `b` row selected again by the operator, kept in the selection file, and
// the means row of G naming the site.
TEST(Formats, MagicSitesAndTheOperatorsChoices) {
  TempDir dir;
  fs::copy_file(Fixture("magic_table.txt"), dir / "specimens.txt");
  auto firstSite = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "--report");
    args.push_back("specimens.txt");
    const RunResult r = RunTensavg(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return Rows(r.out).at(0).at("site_number");
  };
  EXPECT_EQ(firstSite({}), "specimens");  // no samples table: the file's site
  EXPECT_EQ(firstSite({"--samples-table", Fixture("samples.txt")}), "QA12");

  fs::copy_file(Fixture("curated.txt"), dir / "curated.txt");
  const RunResult session =
      RunTensavg({"--keys", "Right Down Down Enter G", "--selection", "sel.csv", "--means",
                  "means.csv", "--text", "t.txt", "curated.txt"},
                 dir.path());
  ASSERT_EQ(session.status, 0) << session.err;
  EXPECT_NE(ReadFile(dir / "sel.csv").find("\n2,S2,3,S2-3a,1\n"), std::string::npos);
  const Table means = Rows(ReadFile(dir / "means.csv"));
  ASSERT_EQ(means.size(), 1u);
  EXPECT_EQ(means[0].at("site_number"), "S2");
  EXPECT_EQ(means[0].at("selected"), "3");
  const Table report =
      Rows(RunTensavg({"--report", "--selection", "sel.csv", "curated.txt"}, dir.path()).out);
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[1].at("selected"), "3");
  ExpectSameMeans(report[1], means[0]);
}

TEST(Formats, SitePatternNamesTheSites) {
  TempDir dir;
  const RunResult r =
      RunTensavg({"--report", "--site-pattern", "^(Q[A-Z])", Fixture("synthetic.k15")}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const Table rows = Rows(r.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("site_number"), "QA");
  EXPECT_EQ(rows[1].at("site_number"), "QB");
  const RunResult bad =
      RunTensavg({"--report", "--site-pattern", "([", Fixture("synthetic.k15")}, dir.path());
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("not a valid regular expression"), std::string::npos) << bad.err;
}

// Files that are none of the formats are refused in every mode, naming the
// file and what was expected; an empty file is still an empty collection.
TEST(Formats, UnknownFilesAreRefusedInEveryMode) {
  TempDir dir;
  std::string binary;
  std::mt19937 rng(5);
  for (int i = 0; i < 20000; ++i) binary += static_cast<char>(rng() & 0xFF);
  const struct {
    const char* name;
    std::string bytes;
    const char* expected;
  } files[] = {
      {"garbage.bin", binary, "expected a collection file"},
      {"notes.txt", "field notes\nsecond day: rain\n", "expected a collection file"},
      {"eigen.txt", "0.35 0.33 0.32 10 20 100 30 200 60\n0.34 0.33 0.33 11 21 101 31 201 61\n",
       "expected a collection file"},
      {"sites.txt", "tab\tsites\nsite\tlat\nA\t1\n", "anisotropy"},
  };
  const std::vector<std::vector<std::string>> modes = {
      {"--report"}, {"--samples"}, {"--convert"}, {"--keys", "Down", "--text", "t.txt"}};
  for (const auto& f : files) {
    WriteFile(dir / f.name, f.bytes);
    for (auto args : modes) {
      SCOPED_TRACE(std::string(f.name) + " " + args[0]);
      args.push_back(f.name);
      const RunResult r = RunTensavg(args, dir.path());
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find(f.name), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(f.expected), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(dir / "t.txt"));
    }
    EXPECT_EQ(ReadFile(dir / f.name), f.bytes);
  }
  // A FIFO is never waited on, whatever format it is said to be.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const char* format : {"collection", "k15"}) {
    const RunResult r = RunTensavg({"--report", "--input-format", format, "fifo"}, dir.path());
    EXPECT_EQ(r.status, 1) << format;
    EXPECT_NE(r.err.find("fifo"), std::string::npos) << r.err;
  }
  EXPECT_EQ(RunTensavg({"--report", "fifo"}, dir.path()).status, 1);

  WriteFile(dir / "empty.dat", "");
  const RunResult empty = RunTensavg({"--report", "empty.dat"}, dir.path());
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(Rows(empty.out).size(), 1u);
}

TEST(Formats, OptionsThatDoNotFit) {
  TempDir dir;
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--input-format", "xml"}, "--input-format must be"},
      {{"--coordinates", "north"}, "--coordinates must be"},
      {{"--report", "--format", "magic"}, "--format magic applies only to --samples"},
      {{"--convert", "--report"}, "--convert runs without a display"},
      {{"--convert", "--keys", "Down"}, "--convert runs without a display"},
  };
  for (const auto& c : cases) {
    auto args = c.args;
    args.push_back(Fixture("synthetic.s"));
    const RunResult r = RunTensavg(args, dir.path());
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// The coordinates asked for: a file of specimen-frame tensors only (an s
// file) is used as given with one warning; a MagIC table's systems differ.
TEST(Formats, CoordinatesChooseTheSystem) {
  TempDir dir;
  const RunResult s =
      RunTensavg({"--report", "--coordinates", "tilt", Fixture("synthetic.s")}, dir.path());
  EXPECT_EQ(s.status, 0);
  EXPECT_NE(s.err.find("specimen coordinates"), std::string::npos) << s.err;
  std::map<std::string, std::string> declinations;
  for (const char* system : {"specimen", "geographic"}) {
    const RunResult r =
        RunTensavg({"--samples", "--coordinates", system, Fixture("synthetic.asc")}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const Table rows = Rows(r.out);
    ASSERT_EQ(rows.size(), 2u);
    declinations[system] = rows[0].at("dec_max");
  }
  EXPECT_NE(declinations["specimen"], declinations["geographic"]);
  // The instrument's blocks here hold no tilt-corrected system: left out, and said so.
  const RunResult tilt =
      RunTensavg({"--samples", "--coordinates", "tilt", Fixture("synthetic.asc")}, dir.path());
  EXPECT_EQ(tilt.status, 0);
  EXPECT_TRUE(Rows(tilt.out).empty());
  EXPECT_NE(tilt.err.find("2 specimen(s) left out"), std::string::npos) << tilt.err;
}

}  // namespace
}  // namespace tensavg::testing
