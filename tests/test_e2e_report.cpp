// The built program's --report and --means against what its screen shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "test_report_parsing.h"
#include "test_support.h"

namespace tensavg::testing {
namespace {

// Runs the built program on fixture or generated collections and compares what it writes in
// different ways. The --report CSV is the reference: it is parsed into rows, with the header as
// row 0, so that row n describes site n. Against it stand the text screen reached by key presses,
// the JSON report and the rows that G adds to a --means file. Columns are picked by the Column
// positions, and files live in a temporary directory of the test that runs.
const std::string kMeansFixture = std::string(TENSAVG_FIXTURES) + "/report/means.dat";

// Zero-based positions in a report row. From kKmax on come three groups of three cells, one group
// per axis, so axis k starts at kKmax + 3 * k: 5, 8 and 11, which ends right before kL at 14. A
// column added to the report shifts these numbers.
enum Column { kSite, kNumber, kSamples, kSelected, kKmean, kKmax, kL = 14, kExcluded = 22 };

// Writes a generated collection into `dir` and returns its file name.
std::string Generate(const TempDir& dir, const std::string& args) {
  // The name is fixed, so a second call with the same directory replaces the first collection.
  const std::string file = (dir / "gen.dat").string();
  const std::string cmd = ShellQuote(TENSAVG_GENERATOR) + " " + args + " --out " + ShellQuote(file);
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
  // that returns a string.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return file;
}

// Row 0 of the result is the header. A failed run is only noted here and its output still parsed,
// so callers check the number of rows before they index them.
std::vector<std::vector<std::string>> ReportRows(const std::string& file, const TempDir& dir) {
  const RunResult r = RunTensavg({"--report", file}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return ParseCsv(r.out);
}

// The value as the mean panel writes it: rounded half away from zero to the
// given decimals. v * 10^d is exact in double for a float v and d <= 2.
std::string Rounded(const std::string& text, int decimals) {
  // stof throws on an empty cell, so a caller must skip sites without a mean first.
  const float v = std::stof(text);
  // Any count other than 1 is scaled as 2, so only 1 and 2 give a right result.
  const double scale = decimals == 1 ? 10.0 : 100.0;
  // Rounding happens before printing because printf settles exact ties differently: 0.125 becomes
  // 12.5, then 13, then "0.13", where "%.2f" alone can give "0.12".
  const double r = std::round(static_cast<double>(v) * scale) / scale;
  char buffer[64];
  // A small negative value such as -0.04 at one decimal rounds to negative zero; the test on r
  // turns it into plain zero, so the text is "0.0" and not "-0.0".
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, r == 0 ? 0.0 : r);
  return buffer;
}

// Runs of blanks count as one separator, so the padding of the panel does not matter.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Zero times gives an empty key list, which is how the first site is shown without moving.
std::string Repeat(const std::string& key, int times) {
  std::string keys;
  for (int i = 0; i < times; ++i) keys += (keys.empty() ? "" : " ") + key;
  return keys;
}

// Steps to each site with Right and holds the three axis lines of its mean panel against the
// numbers of the same site in the report.
TEST(ReportEndToEnd, EverySiteMatchesItsMeanPanel) {
  TempDir dir;
  // Site 5 has no samples; every other site has six.
  const std::string data = Generate(dir, "--sites 12 --samples 6 --seed 11 --empty-site 5");
  const auto rows = ReportRows(data, dir);
  ASSERT_EQ(rows.size(), 13u);

  for (int site = 1; site <= 12; ++site) {
    SCOPED_TRACE("site " + std::to_string(site));
    const auto& row = rows[static_cast<std::size_t>(site)];
    EXPECT_EQ(row[kSite], std::to_string(site));
    const RunResult r =
        RunTensavg({"--keys", Repeat("Right", site - 1), "--text", "t.txt", data}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The panel's axis lines are at indexes 24 to 26, hence at least 27 rows.
    const auto text = TextRows(ReadFile(dir / "t.txt"));
    ASSERT_GE(text.size(), 27u);
    // The current site's number opens the site band.
    EXPECT_NE(text[1].find(row[kNumber]), std::string::npos) << text[1];

    const char* labels[] = {"MAX:", "MED:", "MIN:"};
    for (int k = 0; k < 3; ++k) {
      const auto words = Words(text[static_cast<std::size_t>(24 + k)]);
      ASSERT_FALSE(words.empty());
      EXPECT_EQ(words[0], labels[k]);
      // For MED, k is 1 and the group starts at column 8: the value at two decimals, then two
      // angles at one decimal.
      const std::size_t c = static_cast<std::size_t>(kKmax + 3 * k);
      if (row[c].empty()) {
        EXPECT_EQ(words.size(), 1u) << "a panel without a mean";
        continue;
      }
      ASSERT_EQ(words.size(), 4u);
      EXPECT_EQ(words[1], Rounded(row[c], 2));
      EXPECT_EQ(words[2], Rounded(row[c + 1], 1));
      EXPECT_EQ(words[3], Rounded(row[c + 2], 1));
    }
  }
  // Makes sure the branch for a panel without a mean was really met by the empty site.
  EXPECT_EQ(rows[5][kSamples], "0");
  EXPECT_EQ(rows[5][kKmean], "");
}

// Each JSON field is looked up by its CSV header name, so the two formats must agree on names as
// well as values. The comparison stops before the excluded column, and a JSON null has to match an
// empty CSV cell.
TEST(ReportEndToEnd, JsonAndCsvAgreeOnAGeneratedCollection) {
  TempDir dir;
  const std::string data = Generate(dir, "--sites 30 --samples 12 --seed 5 --empty-site 7");
  const auto csv = ReportRows(data, dir);
  const RunResult json = RunTensavg({"--report", "--format", "json", data}, dir.path());
  ASSERT_EQ(json.status, 0) << json.err;
  const auto objects = JsonReader(json.out).Objects();
  ASSERT_EQ(objects.size(), 30u);
  ASSERT_EQ(csv.size(), 31u);
  for (std::size_t r = 0; r < objects.size(); ++r) {
    const auto& object = objects[r].second;
    for (std::size_t c = 0; c < static_cast<std::size_t>(kExcluded); ++c) {
      const JsonValue& v = object.at(csv[0][c]);
      EXPECT_EQ(v.kind == JsonValue::Kind::Null ? "" : v.text, csv[r + 1][c])
          << "site " << r + 1 << " " << csv[0][c];
    }
  }
}

// Three generated sites of five samples run together into one of 15, whose number cell stays empty
// as no SIT record gives one.
TEST(ReportEndToEnd, FileWithoutSiteRecordsIsOneSite) {
  TempDir dir;
  const std::string data = Generate(dir, "--sites 3 --samples 5 --seed 2 --no-sit");
  const auto rows = ReportRows(data, dir);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][kSite], "1");
  EXPECT_EQ(rows[1][kNumber], "");
  EXPECT_EQ(rows[1][kSamples], "15");
  EXPECT_EQ(rows[1][kSelected], "15");
}

TEST(ReportEndToEnd, MissingDataFileFailsNamingIt) {
  TempDir dir;
  const RunResult r = RunTensavg({"--report", "absent.dat"}, dir.path());
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("absent.dat"), std::string::npos) << r.err;
}

// Three Downs lead from the first sample to the fourth, Enter takes it out and G writes the row.
TEST(MeansEndToEnd, GRecordsTheMeanOfTheCurrentSelection) {
  TempDir dir;
  // Site 101 without its fourth sample is site 102.5.
  const RunResult r = RunTensavg(
      {"--keys", "Down Down Down Enter G", "--means", "m.csv", kMeansFixture}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = ParseCsv(ReadFile(dir / "m.csv"));
  ASSERT_EQ(rows.size(), 2u);
  const auto report = ReportRows(kMeansFixture, dir);
  EXPECT_EQ(rows[0], report[0]);
  const auto& row = rows[1];
  EXPECT_EQ(row[kSite], "1");
  EXPECT_EQ(row[kNumber], "101");
  EXPECT_EQ(row[kSamples], "4");
  EXPECT_EQ(row[kSelected], "3");
  EXPECT_EQ(row[kExcluded], "4-B1[sma]");
  // Only the computed columns are compared with the second site of the report; the site, its
  // number and its sample counts differ by design.
  for (int c = kKmean; c < kExcluded; ++c) EXPECT_EQ(row[c], report[2][c]) << "column " << c;
}

// The existing contents begin with the true header, since a file with another one is refused,
// followed by a row that must survive byte for byte.
TEST(MeansEndToEnd, RowsAreAppendedAfterWhatTheFileHolds) {
  TempDir dir;
  const RunResult header = RunTensavg({"--report", kMeansFixture}, dir.path());
  const std::string before = header.out.substr(0, header.out.find('\n') + 1) + "0,kept\r\n";
  WriteFile(dir / "m.csv", before);
  const RunResult r =
      RunTensavg({"--keys", "G Right Right G", "--means", "m.csv", kMeansFixture}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string after = ReadFile(dir / "m.csv");
  ASSERT_GE(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size()), before);
  const auto added = ParseCsv(after.substr(before.size()));
  ASSERT_EQ(added.size(), 2u);  // no header: the file was not empty
  const auto report = ReportRows(kMeansFixture, dir);
  // The first G is pressed on site 1 and the second after two Rights, on site 3.
  EXPECT_EQ(added[0], report[1]);
  EXPECT_EQ(added[1], report[3]);
}

// A means file is refused at start, untouched, when its header is not the one
// of the rows this run writes: one file never mixes two sets of columns.
TEST(MeansEndToEnd, FileBegunWithOtherColumnsIsRefused) {
  TempDir dir;
  const RunResult trace =
      RunTensavg({"--report", "--normalise", "trace", kMeansFixture}, dir.path());
  // The cut keeps the line end, which one of the cases below then removes.
  const std::string traceHeader = trace.out.substr(0, trace.out.find('\n') + 1);
  struct Case {
    const char* name;
    std::string contents;
    std::vector<std::string> options;
  } cases[] = {
      {"another program's", "site,notes\n0,kept\n", {}},
      {"trace rows, default run", traceHeader, {}},
      {"trace rows, stats run",
       traceHeader,
       {"--normalise", "trace", "--stats", "--bootstrap", "0"}},
      {"header without its line end",
       traceHeader.substr(0, traceHeader.size() - 1),
       {"--normalise", "trace"}},
  };
  // The file is written anew for each case, so that no case sees what an earlier one left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "m.csv", c.contents);
    std::vector<std::string> args = {"--keys", "G", "--means", "m.csv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(kMeansFixture);
    const RunResult r = RunTensavg(args, dir.path());
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("m.csv"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "m.csv"), c.contents);
  }
  // The same header is taken, and rows are added after it.
  WriteFile(dir / "m.csv", traceHeader);
  const RunResult r = RunTensavg(
      {"--keys", "G", "--means", "m.csv", "--normalise", "trace", kMeansFixture}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The header and the one row that G added.
  EXPECT_EQ(ParseCsv(ReadFile(dir / "m.csv")).size(), 2u);
}

// The folder no-dir does not exist, so the means file cannot be created.
TEST(MeansEndToEnd, UnwritableMeansFileEndsTheProgramNamingIt) {
  TempDir dir;
  const RunResult r =
      RunTensavg({"--keys", "G", "--means", "no-dir/m.csv", kMeansFixture}, dir.path());
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("no-dir/m.csv"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tensavg::testing
