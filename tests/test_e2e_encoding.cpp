// Names beyond ASCII, through the real binary: the same collection written in
// Latin-1 and in UTF-8 shows the same screen and writes the same UTF-8
// reports; a byte-order mark does not hide the first record; --encoding
// forces a code page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

namespace tensavg::testing {
namespace {

// One site of three samples named Élan, Aço and Zeró (whose zero values leave
// it out of the mean, so that its label is written in the reports), in the
// collection São José, each accented letter written as the arguments give it.
std::string Collection(const std::string& aTilde, const std::string& eAcute,
                       const std::string& eAcuteCapital, const std::string& cCedilla,
                       const std::string& oAcute) {
  return "COL,S" + aTilde + "o Jos" + eAcute + "\r\nSIT,1\r\nBLO,1\r\n" +  //
         "AMO," + eAcuteCapital + "lan,0,0,S,M,0,0,A,0,0\r\n" +
         "ANI,a,30,10,1050,123.6,19.7,1000,274.5,67.7,950\r\n" +  //
         "AMO,A" + cCedilla + "o,0,0,S,M,0,0,A,0,0\r\n" +
         "ANI,a,40,5,1100,131,8,1020,277,80,900\r\n" +  //
         "AMO,Zer" + oAcute + ",0,0,S,M,0,0,A,0,0\r\n" + "ANI,a,0,0,0,0,0,0,0,0,0\r\n";
}
const std::string kLatin1 = Collection("\xE3", "\xE9", "\xC9", "\xE7", "\xF3");
const std::string kUtf8 = Collection("\xC3\xA3", "\xC3\xA9", "\xC3\x89", "\xC3\xA7", "\xC3\xB3");

struct Shown {
  int status = -1;
  std::string text, png, err;
};

Shown Show(const TempDir& dir, const std::vector<std::string>& options, const std::string& keys) {
  std::vector<std::string> args = {
      "--keys", keys, "--text", (dir / "out.txt").string(), "--png", (dir / "out.png").string()};
  args.insert(args.end(), options.begin(), options.end());
  const RunResult r = RunTensavg(args, dir.path());
  return {r.status, ReadFile(dir / "out.txt"), ReadFile(dir / "out.png"), r.err};
}

TEST(Encodings, Latin1AndUtf8ShowTheSameScreenAndWriteTheSameUtf8Reports) {
  TempDir dir;
  WriteFile(dir / "latin1.dat", kLatin1);
  WriteFile(dir / "utf8.dat", kUtf8);
  for (const std::string keys : {"", "Down Enter"}) {
    SCOPED_TRACE("keys: " + keys);
    const Shown latin1 = Show(dir, {"latin1.dat"}, keys);
    const Shown utf8 = Show(dir, {"utf8.dat"}, keys);
    ASSERT_EQ(latin1.status, 0) << latin1.err;
    ASSERT_EQ(utf8.status, 0) << utf8.err;
    EXPECT_EQ(latin1.text, utf8.text);
    EXPECT_EQ(latin1.png, utf8.png);  // the same glyphs, pixel for pixel
    const std::vector<std::string> rows = TextRows(utf8.text);
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_NE(rows[0].find("COLECAO S\xC3\xA3o Jos\xC3\xA9 "), std::string::npos) << rows[0];
    // Labels padded to six characters, not bytes: the list's columns line up.
    EXPECT_TRUE(rows[2].starts_with("1-\xC3\x89lan[sma]")) << rows[2];
    EXPECT_TRUE(rows[3].starts_with(" 1-A\xC3\xA7o[sma]")) << rows[3];
    EXPECT_TRUE(rows[4].starts_with("1-Zer\xC3\xB3[sma]*")) << rows[4];
  }

  const std::string excluded = "1-Zer\xC3\xB3[sma]";
  for (const char* format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    const RunResult latin1 = RunTensavg({"--report", "--format", format, "latin1.dat"}, dir.path());
    const RunResult utf8 = RunTensavg({"--report", "--format", format, "utf8.dat"}, dir.path());
    ASSERT_EQ(latin1.status, 0) << latin1.err;
    EXPECT_EQ(latin1.out, utf8.out);
    EXPECT_NE(latin1.out.find(excluded), std::string::npos) << latin1.out;
  }

  const RunResult samples = RunTensavg({"--samples", "latin1.dat"}, dir.path());
  ASSERT_EQ(samples.status, 0) << samples.err;
  EXPECT_EQ(samples.out, RunTensavg({"--samples", "utf8.dat"}, dir.path()).out);
  EXPECT_NE(samples.out.find(",1-\xC3\x89lan[sma],"), std::string::npos) << samples.out;

  // Read back by a CSV reader that insists on UTF-8.
  if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "python3 not found";
  WriteFile(dir / "report.csv", RunTensavg({"--report", "latin1.dat"}, dir.path()).out);
  const std::string read =
      "python3 -c \"import csv, sys; "
      "rows = list(csv.DictReader(open(sys.argv[1], encoding='utf-8', "
      "errors='strict', newline=''))); "
      "print(rows[0]['excluded'])\" " +
      ShellQuote((dir / "report.csv").string());
  FILE* pipe = popen(read.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  EXPECT_EQ(pclose(pipe), 0);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(line), excluded + "\n");
}

TEST(Encodings, AByteOrderMarkDoesNotHideTheCollectionName) {
  TempDir dir;
  WriteFile(dir / "marked.dat", "\xEF\xBB\xBF" + kUtf8);
  const Shown marked = Show(dir, {"marked.dat"}, "");
  ASSERT_EQ(marked.status, 0) << marked.err;
  WriteFile(dir / "utf8.dat", kUtf8);
  EXPECT_EQ(marked.text, Show(dir, {"utf8.dat"}, "").text);
  EXPECT_NE(marked.text.find("COLECAO S\xC3\xA3o Jos\xC3\xA9 "), std::string::npos);

  // Without its SIT record the file is one unnumbered site, read from its
  // first byte after the mark.
  WriteFile(dir / "flat.dat",
            "\xEF\xBB\xBF"
            "ANI,a,30,10,1050,123.6,19.7,1000,274.5,67.7,950\r\n"
            "ANI,a,40,5,1100,131,8,1020,277,80,900\r\n");
  const RunResult flat = RunTensavg({"--report", "flat.dat"}, dir.path());
  ASSERT_EQ(flat.status, 0) << flat.err;
  EXPECT_NE(flat.out.find("\n1,,2,2,"), std::string::npos) << flat.out;
}

TEST(Encodings, TheEncodingOptionForcesItsCodePage) {
  TempDir dir;
  // é ç in cp850 (and cp437) are bytes 0x82 and 0x87, which Latin-1 leaves to controls.
  WriteFile(dir / "dos.dat",
            "COL,Caf\x82\r\nSIT,1\r\nBLO,1\r\nAMO,A\x87o,0,0,S,M,0,0,A,0,0\r\n"
            "ANI,a,30,10,1050,123.6,19.7,1000,274.5,67.7,950\r\n");
  const std::vector<std::string> dos =
      TextRows(Show(dir, {"--encoding=cp850", "dos.dat"}, "").text);
  ASSERT_EQ(dos.size(), 30u);
  EXPECT_NE(dos[0].find("COLECAO Caf\xC3\xA9 "), std::string::npos) << dos[0];
  EXPECT_TRUE(dos[2].starts_with(" 1-A\xC3\xA7o[sma]")) << dos[2];
  // Detected, the same bytes are Latin-1 controls, which the screen shows as boxes.
  EXPECT_NE(Show(dir, {"dos.dat"}, "").text.find("COLECAO Caf? "), std::string::npos);

  // Forced, a valid UTF-8 name is read in the code page all the same.
  WriteFile(dir / "utf8.dat", kUtf8);
  EXPECT_NE(Show(dir, {"utf8.dat", "--encoding", "latin1"}, "").text.find("S\xC3\x83\xC2\xA3o"),
            std::string::npos);

  const RunResult wrong = RunTensavg({"--encoding", "ebcdic", "utf8.dat"}, dir.path());
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("--encoding must be one of utf-8, latin1, cp1252, cp850, cp437, not "
                           "ebcdic"),
            std::string::npos)
      << wrong.err;
}

}  // namespace
}  // namespace tensavg::testing
