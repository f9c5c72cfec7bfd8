// Files that are not good data files: the program says what it found, in one
// or two lines on standard error, or refuses a file with no record it knows;
// --strict ends such a run with status 1 before anything is shown. A good
// file gives no word at all.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "test_support.h"

namespace tensavg::testing {
namespace {

std::string PngBytes() {
  // The signature and the start of the header chunk of a 640 x 480 RGBA picture.
  const char head[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x02\x80\0\0\x01\xe0\x08\x06\0\0\0";
  std::string bytes(head, sizeof head - 1);
  std::mt19937 random(3);
  for (int i = 0; i < 4000; ++i) bytes += static_cast<char>(random() & 0xFF);
  return bytes;
}

struct WrongFile {
  const char* name;
  std::string bytes;
  int status;       // of --report and of a headless run
  std::string err;  // standard error of both, "f.dat" naming the file; empty
                    // for a refusal, which is one line naming the file
};

// The refusal of a file of no format the program reads: one line that names
// it (its wording is the format recognition's).
bool IsRefusal(const std::string& err) {
  return err.starts_with("tensavg: f.dat") && err.find('\n') == err.size() - 1;
}

void ExpectErr(const std::string& err, const WrongFile& f, const char* run) {
  if (f.err.empty()) {
    EXPECT_TRUE(IsRefusal(err)) << run << ": " << err;
  } else {
    EXPECT_EQ(err, f.err) << run;
  }
}

std::vector<WrongFile> WrongFiles() {
  const std::string refused;
  return {
      {"decimal commas between blanks",
       "COL,x\r\nSIT,1\r\nBLO,1\r\nAMO,A1,0,0,S,M,0,0,A,10,20\r\n"
       "ANI x 30,5 10,2 1050,3 123,6 19,7 1000,1 274,5 67,7 950,2\r\n"
       "AMO,A2,0,0,S,M,0,0,A,10,20\r\n"
       "ANI x 40,5 5,2 1100,3 131,6 8,7 1020,1 277,5 80,7 900,2\r\n",
       0,
       "tensavg: f.dat: 2 AMO or ANI records with extra fields (decimal commas?), first at line "
       "5\n"},
      {"decimal commas between semicolons",
       "COL;x\r\nSIT;1\r\nBLO;1\r\nAMO;A1;0;0;S;M;0;0;A;10;20\r\n"
       "ANI;x;30,5;10,2;1050,3;123,6;19,7;1000,1;274,5;67,7;950,2\r\n",
       0,
       "tensavg: f.dat: 2 AMO or ANI records with missing fields, first at line 4; 1 ANI record "
       "with values that are not numbers, at line 5\n"
       "tensavg: f.dat: 2 records of unknown types 'COL;...', 'SIT;...', first at line 1; "
       "'COL;...' looks like COL, which is read only as written, in capitals; 'SIT;...' looks "
       "like SIT, which is read only as written, in capitals\n"},
      {"tabs",
       "COL\tx\r\nSIT\t1\r\nBLO\t1\r\nAMO\tA1\t0\t0\tS\tM\t0\t0\tA\t10\t20\r\n"
       "ANI\tx\t30\t10\t1050\t123.6\t19.7\t1000\t274.5\t67.7\t950\r\n",
       0,
       "tensavg: f.dat: 2 AMO or ANI records with missing fields, first at line 4\n"
       "tensavg: f.dat: 2 records of unknown types 'COL\\t...', 'SIT\\t...', first at line 1 "
       "(fields separated by tabs?); 'COL\\t...' looks like COL, which is read only as written, "
       "in capitals; 'SIT\\t...' looks like SIT, which is read only as written, in capitals\n"},
      {"lower-case site records",
       "COL,x\r\nsit,1\r\nAMO,A1,0,0,S,M,0,0,A,10,20\r\n"
       "ANI,x,30,10,1050,123.6,19.7,1000,274.5,67.7,950\r\nsit,2\r\n"
       "ANI,x,30,10,1050,123.6,19.7,1000,274.5,67.7,950\r\n",
       0,
       "tensavg: f.dat: 2 records of unknown type 'sit', first at line 2; 'sit' looks like SIT, "
       "which is read only as written, in capitals\n"},
      {"empty file", "", 0, "tensavg: f.dat: no records; read as an empty collection\n"},
      {"only line ends", "\r\n\r\n\n", 0,
       "tensavg: f.dat: no records; read as an empty collection\n"},
      {"a picture", PngBytes(), 1, refused},
      {"another program's table",
       "Sample,Dec,Inc,K1,K2,K3\nA1,30,10,1.05,1.0,0.95\nA2,40,5,1.1,1.02,0.9\n", 1, refused},
  };
}

TEST(WrongFile, SaysWhatItFoundAndStrictStopsBeforeShowingAnything) {
  TempDir dir;
  for (const WrongFile& f : WrongFiles()) {
    SCOPED_TRACE(f.name);
    WriteFile(dir / "f.dat", f.bytes);
    const RunResult report = RunTensavg({"--report", "f.dat"}, dir.path());
    EXPECT_EQ(report.status, f.status);
    ExpectErr(report.err, f, "report");
    if (f.status != 0) {
      EXPECT_EQ(report.out, "");
    }
    // The screen's number checks cover the sites it visits: all of them here.
    const RunResult screen =
        RunTensavg({"--keys", "Right Right End", "--text", "t.txt", "f.dat"}, dir.path());
    EXPECT_EQ(screen.status, f.status);
    ExpectErr(screen.err, f, "screen");
    const RunResult strictReport = RunTensavg({"--strict", "--report", "f.dat"}, dir.path());
    EXPECT_EQ(strictReport.status, 1);
    EXPECT_EQ(strictReport.out, "");
    ExpectErr(strictReport.err, f, "strict report");
    std::filesystem::remove(dir / "t.txt");
    const RunResult strictScreen =
        RunTensavg({"--strict", "--keys", "Right", "--text", "t.txt", "f.dat"}, dir.path());
    EXPECT_EQ(strictScreen.status, 1);
    ExpectErr(strictScreen.err, f, "strict screen");
    EXPECT_FALSE(std::filesystem::exists(dir / "t.txt"));
    EXPECT_EQ(ReadFile(dir / "f.dat"), f.bytes);
  }
}

// The collection reader, asked for by name, refuses a file with no record it
// knows before the report writes anything (the report takes its census in its
// own pass, and would otherwise write the file's one site).
TEST(WrongFile, CollectionReaderRefusesAFileWithoutAKnownRecordBeforeTheReport) {
  TempDir dir;
  WriteFile(dir / "f.dat", "Sample,Dec,Inc\nA1,30,10\n");
  for (const char* format : {"csv", "json"}) {
    const RunResult r = RunTensavg(
        {"--input-format", "collection", "--format", format, "--report", "f.dat"}, dir.path());
    EXPECT_EQ(r.status, 1) << format;
    EXPECT_EQ(r.out, "") << format;
    EXPECT_EQ(r.err,
              "tensavg: f.dat is not a data file: it holds no COL, SIT, BLO, BPB, CIL, BPC, AMO or "
              "ANI record\n")
        << format;
  }
}

// A good file, even one whose sites have no samples yet, gives no word.
TEST(WrongFile, GoodFilesGiveNoWord) {
  TempDir dir;
  WriteFile(dir / "bare.dat", "COL,new\r\nSIT,1\r\nSIT,2\r\n");
  for (const std::string& file :
       {std::string(TENSAVG_EXAMPLES) + "/collection.dat", (dir / "bare.dat").string()}) {
    SCOPED_TRACE(file);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--report", file},
          std::vector<std::string>{"--strict", "--report", file},
          std::vector<std::string>{"--strict", "--keys", "Right End", "--text", "t.txt", file}}) {
      const RunResult r = RunTensavg(args, dir.path());
      EXPECT_EQ(r.status, 0) << args[1];
      EXPECT_EQ(r.err, "") << args[1];
    }
  }
}

}  // namespace
}  // namespace tensavg::testing
