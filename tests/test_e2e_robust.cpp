// Whatever the data file holds, the program either behaves normally or ends
// with a clear report and status 1; it never crashes, hangs, shows a value
// that was not computed, or changes a file it must not change.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "test_support.h"

namespace tensavg::testing {
namespace {

// Feeds the built program damaged, extreme or very large data files and checks its exit status,
// its screen, its reports and the bytes of the files it was given. BadInputs supplies small broken
// files built around kGoodSite, while the larger tests write or generate their own. The screen and
// CSV are searched for NaN and infinity only after the text copied from the data file has been cut
// away, because labels may hold those letters. The last test presses a long fixed sequence of keys
// and compares the files before and after.
std::string Lower(std::string s) {
  // The character is taken as unsigned because tolower is undefined for negative values, which
  // bytes above 127 are where char is signed.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// True when the text shows a NaN or an infinity as the C library writes them.
bool ShowsNonFinite(const std::string& text) {
  // This is a plain search for letters, so a word such as "info" counts too. Callers must first
  // remove text that comes from the data file.
  const std::string l = Lower(text);
  return l.find("nan") != std::string::npos || l.find("inf") != std::string::npos;
}

// Three complete samples under one BLO record. There is no SIT record, so each user puts its own
// in front and can repeat the block under several sites.
const char* kGoodSite =
    "BLO,1\r\n"
    "AMO,A1,0,0,S,M,0,0,A,10,20\r\n"
    "ANI,x,30,10,1050,123.6,19.7,1000,274.5,67.7,950\r\n"
    "AMO,A2,0,0,S,M,0,0,A,10,20\r\n"
    "ANI,x,40,5,1100,131,8,1020,277,80,900\r\n"
    "AMO,B1,0,0,S,M,0,0,A,10,20\r\n"
    "ANI,x,20,15,1010,115,20,990,254,65,980\r\n";

// The bytes are a std::string and not a C string because one case holds NUL bytes.
struct BadInput {
  const char* name;
  std::string bytes;
};

// Each entry is a whole file that the program must still accept with status 0; a file it should
// refuse does not belong in this list.
std::vector<BadInput> BadInputs() {
  std::string withNuls = std::string("SIT,1\r\n") + kGoodSite;
  // Replaces every seventh byte from index 3 on, keeping the length. The first hits are the commas
  // after SIT, BLO and the first AMO, at indexes 3, 10 and 17.
  for (std::size_t i = 3; i < withNuls.size(); i += 7) withNuls[i] = '\0';
  // The number cases fail at different stages: 1E999 is too large even for a double, while 1E38
  // fits a float but its square does not. The degenerate ones hold zero values or the same
  // direction three times.
  return {
      {"empty file", ""},
      {"no final line end",
       std::string("SIT,1\r\n") + kGoodSite + "ANI,x,30,10,1050,123.6,19.7,1000,274.5,67.7,950"},
      {"NUL bytes", withNuls},
      {"unterminated quote", std::string("COL,\"never closed\r\nSIT,1\r\n") + kGoodSite},
      {"quote in a sample name", std::string("SIT,1\r\nAMO,\"A\r\n1,0,0,S\r\n") + kGoodSite},
      {"overflowing numbers", std::string("SIT,1\r\n") + kGoodSite +
                                  "AMO,C1,0,0,S,M,0,0,A,1E999,-1E999\r\n"
                                  "ANI,x,1E999,10,1050,123.6,19.7,-1E999,274.5,67.7,950\r\n"
                                  "ANI,x,30,1E999,1050,123.6,-1E999,1000,274.5,67.7,950\r\n"
                                  "ANI,x,30,10,1E38,123.6,19.7,1E38,274.5,67.7,1E38\r\n"},
      {"text where numbers belong",
       std::string("SIT,abc\r\n") + kGoodSite + "ANI,x,north,ten,big,a,b,c,d,e,f\r\n"},
      {"degenerate measurements", std::string("SIT,1\r\n") + kGoodSite +
                                      "ANI,x,30,10,0,123.6,19.7,0,274.5,67.7,0\r\n"
                                      "ANI,x,30,10,5,120,0,5,0,90,5\r\n"
                                      "ANI,x,30,10,5,30,10,4,30,10,3\r\n"},
      {"all selected samples degenerate",
       "SIT,1\r\nANI,x,30,10,0,123.6,19.7,0,274.5,67.7,0\r\nANI,x,30,10,0,1,1,0,2,2,0\r\n"},
      {"records with too few fields",
       std::string("SIT,1\r\nAMO,a,b\r\nANI,1,2,3\r\n") + kGoodSite + "AMO\r\nANI\r\n"},
      {"records with too many fields",
       std::string("SIT,1\r\nAMO,A1,0,0,S,M,0,0,A,10,20,x,y,SIT,z\r\n"
                   "ANI,x,30,10,1050,123.6,19.7,1000,274.5,67.7,950,1,2,3,4\r\nSIT,2\r\n") +
           kGoodSite},
  };
}

// Runs each file through the screen, the CSV report and the JSON report. The key list moves
// through samples and sites, switches samples and presses G without a means file.
TEST(BadInput, EachRunsNormallyWithoutShowingUncomputedValues) {
  TempDir dir;
  for (const BadInput& in : BadInputs()) {
    SCOPED_TRACE(in.name);
    WriteFile(dir / "bad.dat", in.bytes);
    const RunResult r = RunTensavg({"--keys", "Down Enter Up l n End Home Right Left PgUp PgDn G",
                                    "--text", "t.txt", "bad.dat"},
                                   dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string screen = ReadFile(dir / "t.txt");
    // Thirty lines of 80 characters, each with its line end, make 2430 bytes whatever the input
    // held.
    EXPECT_EQ(screen.size(), 30u * 81u);
    // Below the site band only the labels (columns 1 to 13 of rows 3 to 16)
    // come from the file; everything else is computed.
    const auto rows = TextRows(screen);
    ASSERT_EQ(rows.size(), 30u);
    // Starts below the site band and leaves out the last row. Indexes 2 to 15 are the sample rows,
    // whose first 13 characters are the label and are skipped.
    for (std::size_t row = 2; row + 1 < rows.size(); ++row) {
      const std::string shown = row < 16 ? rows[row].substr(13) : rows[row];
      EXPECT_FALSE(ShowsNonFinite(shown)) << rows[row];
    }
    EXPECT_EQ(ReadFile(dir / "bad.dat"), in.bytes);

    const RunResult csv = RunTensavg({"--report", "bad.dat"}, dir.path());
    EXPECT_EQ(csv.status, 0) << csv.err;
    const RunResult json = RunTensavg({"--report", "--format", "json", "bad.dat"}, dir.path());
    EXPECT_EQ(json.status, 0) << json.err;
    // Everything but the labels column must be free of NaN and inf.
    std::istringstream lines(csv.out);
    std::string line;
    // Drops the header line, which holds names and no values.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      // The labels are in the last column, so everything up to the last comma is computed or
      // counted.
      const auto cut = line.rfind(',');
      EXPECT_FALSE(ShowsNonFinite(line.substr(0, cut))) << line;
    }
  }
}

// One COL field of 100 MiB comes before a normal site, which must still be read and shown.
TEST(BadInput, HundredMegabyteLine) {
  TempDir dir;
  {
    // The stream lives in its own block so that it is flushed and closed before the program opens
    // the file.
    std::ofstream out(dir / "long.dat", std::ios::binary);
    out << "COL,";
    const std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) out << chunk;
    out << "\r\nSIT,1\r\n" << kGoodSite;
  }
  const RunResult r = RunTensavg({"--keys", "Enter", "--text", "t.txt", "long.dat"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  const auto rows = TextRows(ReadFile(dir / "t.txt"));
  ASSERT_EQ(rows.size(), 30u);
  // The first sample row shows that reading went on properly after the long line.
  EXPECT_EQ(rows[2].substr(0, 6), "  1-A1");
  const RunResult report = RunTensavg({"--report", "long.dat"}, dir.path());
  EXPECT_EQ(report.status, 0);
  // Two line ends: the header and the single site.
  EXPECT_EQ(std::count(report.out.begin(), report.out.end(), '\n'), 2);
}

// A field larger than the memory the program may use (80 MB here, where a
// small file runs normally) ends with a report, not a crash.
TEST(BadInput, OutOfMemoryIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer cannot run under a memory limit";
#else
  TempDir dir;
  {
    std::ofstream out(dir / "long.dat", std::ios::binary);
    out << "COL,";
    const std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) out << chunk;
    out << "\r\nSIT,1\r\n";
  }
  // The limit is in units of 1024 bytes, so it is about 82 million bytes against a field of over
  // 104 million. It is set in the shell that system starts and therefore does not bind the test
  // itself.
  const std::string cmd = "cd " + ShellQuote(dir.path().string()) + " && ulimit -v 80000 && " +
                          ShellQuote(TENSAVG_BINARY) +
                          " --keys '' --text t.txt long.dat 2>err.txt </dev/null";
  const int raw = std::system(cmd.c_str());
  // The exit status means something only after a normal end, so this is settled first.
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(ReadFile(dir / "err.txt"), "tensavg: out of memory while reading long.dat\n");
#endif
}

// Builds valid sites numbered from 1. Samples alternate between two different measurements, so
// that a site with two or more does not consist of identical ones.
std::string ManySamples(int sites, int samplesPerSite) {
  std::string s = "COL,big\r\n";
  for (int k = 1; k <= sites; ++k) {
    s += "SIT," + std::to_string(k) + "\r\nBLO,1\r\n";
    for (int n = 0; n < samplesPerSite; ++n) {
      s += "AMO,A" + std::to_string(n) + ",0,0,S,M,0,0,A,10,20\r\n";
      s += (n % 2) ? "ANI,x,30,10,1050,123.6,19.7,1000,274.5,67.7,950\r\n"
                   : "ANI,x,40,5,1100,131,8,1020,277,80,900\r\n";
    }
  }
  return s;
}

TEST(BadInput, LargeSitesAndManySites) {
  TempDir dir;
  WriteFile(dir / "wide.dat", ManySamples(1, 5000));
  RunResult r =
      RunTensavg({"--keys", "Enter Down Down", "--text", "t.txt", "wide.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  RunResult report = RunTensavg({"--report", "wide.dat"}, dir.path());
  ASSERT_EQ(report.status, 0);
  // The line end in front ties the match to the start of a row: site 1, number 1, 5000 samples,
  // all 5000 selected.
  EXPECT_NE(report.out.find("\n1,1,5000,5000,"), std::string::npos) << report.out.substr(0, 400);

  WriteFile(dir / "many.dat", ManySamples(5000, 2));
  r = RunTensavg({"--keys", "End", "--text", "t.txt", "many.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = TextRows(ReadFile(dir / "t.txt"));
  // End must land on the last site, so the band shows its number, 5000.
  EXPECT_EQ(rows[1].substr(0, 13), "<<PgDn> 5000<");
  report = RunTensavg({"--report", "many.dat"}, dir.path());
  ASSERT_EQ(report.status, 0);
  // One line for each of the 5000 sites and one for the header.
  EXPECT_EQ(std::count(report.out.begin(), report.out.end(), '\n'), 5001);
}

// Skipped for root, whom file permissions do not stop from reading.
TEST(BadInput, UnreadableDataFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  WriteFile(dir / "locked.dat", "SIT,1\r\n");
  chmod((dir / "locked.dat").c_str(), 0);
  const RunResult r = RunTensavg({"--keys", "", "locked.dat"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("locked.dat"), std::string::npos);
}

// Long key sequences with every command: the data file, an existing work file
// and an existing means file keep every byte; each G adds exactly one row.
TEST(NothingLost, EveryCommandLeavesTheFilesIntact) {
  TempDir dir;
  const std::string data =
      "COL,x\r\nSIT,1\r\n" + std::string(kGoodSite) + "SIT,2\r\n" + kGoodSite + "SIT,3\r\n";
  // The third site has no samples, so the keys also reach an empty site.
  WriteFile(dir / "d.dat", data);
  const std::string work = "earlier contents\r\n";
  WriteFile(dir / "TENSAVG.$$1", work);
  const RunResult report = RunTensavg({"--report", "d.dat"}, dir.path());
  // The means file needs the report's own header, or the program would refuse it at start and no
  // key would be tried.
  const std::string means = report.out.substr(0, report.out.find('\n') + 1) + "1,earlier row\n";
  WriteFile(dir / "means.csv", means);

  const char* tokens[] = {"Home", "End",   "Left", "Right", "PgUp",  "PgDn", "Up",
                          "Down", "Enter", "l",    "L",     "n",     "N",    "g",
                          "G",    "Esc",   "F1",   "Tab",   "Space", "x"};
  // The seed is fixed and the generator's sequence is set by the standard, so a failure comes back
  // with the same keys.
  std::mt19937 rng(11);
  std::string keys;
  int gCount = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string t = tokens[rng() % std::size(tokens)];
    // Both letters count as a recording, also on the empty site or when no sample is selected. A
    // key that ended the session early would leave fewer rows than counted.
    if (t == "g" || t == "G") ++gCount;
    keys += t + " ";
  }
  const RunResult r = RunTensavg({"--keys", keys, "--means", "means.csv", "d.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "d.dat"), data);
  EXPECT_EQ(ReadFile(dir / "TENSAVG.$$1"), work);
  const std::string after = ReadFile(dir / "means.csv");
  // Stops here if the old contents changed, since the cut below relies on them being an exact
  // prefix.
  ASSERT_EQ(after.substr(0, means.size()), means);
  const std::string added = after.substr(means.size());
  // Rows are counted by their line ends, which holds as long as no field contains one; the sample
  // names here do not.
  EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), gCount);
  EXPECT_TRUE(added.empty() || added.back() == '\n');
}

}  // namespace
}  // namespace tensavg::testing
