// The command line and start-up of the real binary: usage, options, failures.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace tensavg::testing {
namespace {

// Runs the real binary in a fresh temporary directory for each test and checks its exit status,
// its two output streams and the files it leaves behind. Status 2 stands for a command line that
// is refused, 1 for a data file that cannot be opened and 0 for success. The two-site collection
// below is written to disk as input, and its exact bytes later serve to prove that a run left the
// data file unchanged.
const std::string kTwoSites =
    "COL,Teste\r\n"
    "SIT,7\r\n"
    "BLO,1\r\n"
    "AMO,A1,0,0,S,M,0,0,A,0,0\r\n"
    "ANI,x,30,10,1050,123.6,19.7,1000,274.5,67.7,950\r\n"
    "SIT,12.6\r\n"
    "BLO,2\r\n"
    "AMO,B1,0,0,S,M,0,0,A,0,0\r\n"
    "ANI,x,40,5,1100,131,8,1020,277,80,900\r\n";

TEST(CommandLine, MissingOrBlankNameGivesTheUsageLine) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"   "}}) {
    const RunResult r = RunTensavg(args, dir.path());
    EXPECT_EQ(r.out, "Uso:  TENSAVG  arquivo-dos-dados\n");
    EXPECT_EQ(r.status, 2);
  }
}

TEST(CommandLine, BadOptionsAndKeysExitWithStatus2) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string inMessage;
  };
  // No x.dat is ever created, so status 2 rather than 1 also shows that the options are checked
  // before the file is opened.
  const Case cases[] = {
      {{"--bogus", "x.dat"}, "--bogus"},
      {{"--keys", "Down Sideways", "x.dat"}, "Sideways"},
      {{"--keys"}, "--keys"},
      {{"--scale", "0", "x.dat"}, "--scale"},
      {{"--report", "--format", "xml", "x.dat"}, "xml"},
  };
  for (const Case& c : cases) {
    const RunResult r = RunTensavg(c.args, dir.path());
    EXPECT_EQ(r.status, 2) << c.inMessage;
    EXPECT_NE(r.err.find(c.inMessage), std::string::npos) << r.err;
  }
}

TEST(CommandLine, HelpAndVersion) {
  TempDir dir;
  // The last case puts -h after the name of a file that does not exist: help still wins, with
  // status 0.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"missing.dat", "-h"}}) {
    const RunResult help = RunTensavg(args, dir.path());
    EXPECT_EQ(help.status, 0) << args.back();
    EXPECT_NE(help.out.find("--keys"), std::string::npos) << args.back();
  }
  const RunResult version = RunTensavg({"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  // Searching backwards from position 0 makes this a prefix test, so the version number itself is
  // left free to change.
  EXPECT_EQ(version.out.rfind("tensavg ", 0), 0u);
}

// Options may sit anywhere among the words of the name; the report is the
// same as with the options first.
TEST(CommandLine, OptionsBeforeAmongOrAfterTheNameWords) {
  TempDir dir;
  WriteFile(dir / "my data.dat", kTwoSites);
  const RunResult first = RunTensavg({"--report", "--format", "json", "my data.dat"}, dir.path());
  ASSERT_EQ(first.status, 0) << first.err;
  // Without this, two empty reports would compare equal below and prove nothing.
  ASSERT_FALSE(first.out.empty());
  // Separate words are joined with one blank, so "my" and "data.dat" name "my data.dat" even with
  // an option and its value between them.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"my data.dat", "--report", "--format=json"},
        {"my", "--format", "json", "data.dat", "--report"},
        {"--report", "--format=json", "--", "my", "data.dat"}}) {
    const RunResult r = RunTensavg(args, dir.path());
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(args) << r.err;
    EXPECT_EQ(r.out, first.out) << ::testing::PrintToString(args);
  }
}

TEST(StartUp, UnopenableDataFileIsReportedWithStatus1) {
  TempDir dir;
  std::filesystem::create_directory(dir / "a directory");
  for (const std::string name : {"missing.dat", "a directory"}) {
    const RunResult r = RunTensavg({"--keys", "", name}, dir.path());
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
    // The first newline must be the last character. An empty message would also pass, both sides
    // being npos, but the name check before it rules that out.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
}

TEST(StartUp, ShowsTitleSiteBandAndHelpLineAndNeverWritesTheDataFile) {
  TempDir dir;
  // A name with blanks, given as several words.
  WriteFile(dir / "my data.dat", kTwoSites);
  const RunResult r =
      RunTensavg({"--text", "screen.txt", "--png", "screen.png", "my", "data.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = TextRows(ReadFile(dir / "screen.txt"));
  ASSERT_EQ(rows.size(), 30u);
  for (const auto& row : rows) EXPECT_EQ(row.size(), 80u);
  // The title starts at column 23: 23 + 37 characters of text + 20 blanks = 80.
  EXPECT_EQ(rows[0].substr(23), "MEDIAS DE ANISOTROPIA - COLECAO Teste" + std::string(20, ' '));
  // The band shows site 12.6 as 13.
  EXPECT_EQ(rows[1].substr(0, 26), "<Home>     7<   13  <End> ");
  EXPECT_EQ(rows[29],
            "<Up>, <Dn> e <ENTER>, <L>etra ou <N>umero (de-)seleciona   <G>rava media   <F>im");
  EXPECT_EQ(ReadFile(dir / "my data.dat"), kTwoSites);
  const std::string png = ReadFile(dir / "screen.png");
  // Byte 0 of a PNG signature is not ASCII, so the comparison starts at byte 1.
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

// An output option naming the data file, under any name, would overwrite the
// measurements: it is refused before anything is written.
TEST(CommandLine, OutputsNeverOverwriteTheDataFile) {
  TempDir dir;
  WriteFile(dir / "d.dat", kTwoSites);
  // A hard link is the same file under an unrelated name, so comparing paths as text would not
  // detect it.
  std::filesystem::create_hard_link(dir / "d.dat", dir / "alias.dat");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--png", "d.dat", "d.dat"},
        std::vector<std::string>{"--text", "./alias.dat", "d.dat"},
        std::vector<std::string>{"--keys", "G", "--means", "alias.dat", "d.dat"}}) {
    const RunResult r = RunTensavg(args, dir.path());
    EXPECT_EQ(r.status, 2) << args[1];
    EXPECT_NE(r.err.find("data file"), std::string::npos) << r.err;
    // The status alone would not reveal a file truncated before the refusal.
    EXPECT_EQ(ReadFile(dir / "d.dat"), kTwoSites);
  }
}

}  // namespace
}  // namespace tensavg::testing
