// The sample screen and its keys, through the real binary run headless: keys
// from --keys, the screen read back from --text (and --png where pixels
// matter).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace tensavg::testing {
namespace {

const std::string kFixtures = std::string(TENSAVG_FIXTURES) + "/screen/";
// A bare name, so the program makes it in the directory it runs in, which is the test's own.
const char* const kWorkFile = "TENSAVG.$$1";

// What one run leaves behind: its status and messages, the text screen cut into rows, and the
// bytes of the image. The status is -1 until a run fills it in.
struct Screen {
  int status = -1;
  std::vector<std::string> rows;
  std::string png;
  std::string err;

  // Row r, 1 to 30.
  const std::string& Row(int r) const { return rows.at(static_cast<std::size_t>(r - 1)); }
};

// Runs the program on `dataFile` in `dir` with the keys, one per pass.
Screen RunKeys(const TempDir& dir, const std::string& dataFile, const std::string& keys) {
  const RunResult r = RunTensavg({"--keys", keys, "--text", (dir / "out.txt").string(), "--png",
                                  (dir / "out.png").string(), dataFile},
                                 dir.path());
  Screen s;
  s.status = r.status;
  s.err = r.err;
  s.rows = TextRows(ReadFile(dir / "out.txt"));
  s.png = ReadFile(dir / "out.png");
  // Tests run the program many times in one directory. Without the removal, a run that wrote no
  // screen would be judged by the previous one's. Removing a file that is not there is no error.
  std::filesystem::remove(dir / "out.txt");
  std::filesystem::remove(dir / "out.png");
  return s;
}

// Zero times gives an empty text, which means a run without keys. Keys are separated by one space,
// with none in front.
std::string Repeat(const std::string& key, int times) {
  std::string keys;
  for (int i = 0; i < times; ++i) keys += (i ? " " : "") + key;
  return keys;
}

// One site of `n` samples of group 1, named S1, S2, ...
std::string OneSite(int n) {
  // The number on the BLO line becomes the group in front of each label, so sample 1 is listed as
  // 1-S1.
  std::string text = "COL,Lista\r\nSIT,1\r\nBLO,1\r\n";
  for (int i = 1; i <= n; ++i) {
    text += "AMO,S" + std::to_string(i) + ",0,0,S,M,0,0,A,0,0\r\n";
    text += "ANI,a,30,10,1050,123.6,19.7,1000,274.5,67.7,950\r\n";
  }
  return text;
}

// Pads the name on the left to six columns, then adds the suffix: 11 characters in all. The name
// must not be longer than six characters, so n may go up to 999; beyond that the unsigned
// subtraction wraps.
std::string ListLabel(int n) {
  const std::string core = "1-S" + std::to_string(n);
  return std::string(6 - core.size(), ' ') + core + "[sma]";
}

TEST(SampleScreen, ListWindowAroundTheCurrentSample) {
  TempDir dir;
  struct Case {
    int count, current, first;
  };
  // The list shows 14 samples and starts seven before the current one, but not before 1 nor later
  // than N - 13. Of 20 samples, current 10 starts it at 3, while current 20 would give 13 and is
  // held at 7.
  for (const Case& c :
       {Case{20, 1, 1}, Case{20, 8, 1}, Case{20, 10, 3}, Case{20, 20, 7}, Case{5, 5, 1}}) {
    SCOPED_TRACE("N = " + std::to_string(c.count) + ", current " + std::to_string(c.current));
    WriteFile(dir / "list.dat", OneSite(c.count));
    // The first sample is current at the start, so sample c needs c - 1 times Down.
    const Screen s = RunKeys(dir, (dir / "list.dat").string(), Repeat("Down", c.current - 1));
    ASSERT_EQ(s.rows.size(), 30u);
    const int last = std::min(c.first + 13, c.count);
    for (int row = 3; row <= 16; ++row) {
      const int n = c.first + row - 3;
      std::string expected(14, ' ');
      // Columns 0 to 10 hold the label, 11 the selection mark and 12 the cursor. Rows past the
      // last sample stay blank, as with five samples from row 8 on.
      if (n <= last) expected = ListLabel(n) + "*  ";
      if (n == c.current) expected[12] = '<';
      EXPECT_EQ(s.Row(row).substr(0, 14), expected) << "row " << row;
    }
  }
}

TEST(SampleScreen, EnterMovesTheSelectionMark) {
  TempDir dir;
  const std::string data = kFixtures + "mean3.dat";
  struct Case {
    std::string keys;
    std::string row3, row4;
  };
  // Enter switches only the current sample and leaves the cursor where it is. A second Enter
  // brings the mark back.
  const Case cases[] = {
      {"Enter", " 12-A1[sma] <", " 12-A2[sma]* "},
      {"Enter Down", " 12-A1[sma]  ", " 12-A2[sma]*<"},
      {"Enter Enter", " 12-A1[sma]*<", " 12-A2[sma]* "},
  };
  for (const Case& c : cases) {
    const Screen s = RunKeys(dir, data, c.keys);
    EXPECT_EQ(s.Row(3).substr(0, 13), c.row3) << c.keys;
    EXPECT_EQ(s.Row(4).substr(0, 13), c.row4) << c.keys;
  }
}

TEST(SampleScreen, CurrentSamplePanel) {
  TempDir dir;
  const std::string data = kFixtures + "panel.dat";
  struct Case {
    std::string keys;
    std::vector<std::string> rows17to22;
  };
  // The percentage is the largest minus the smallest value, relative to the mean of the three:
  // (1.10 - 0.92) / 1.00 gives 18.00. "MED" sits on the scale in proportion: 0.98 lies two thirds
  // of the way from 1.10 to 0.92, right of the centre, and 1.00 lies halfway between 1.05 and
  // 0.95.
  const Case cases[] = {
      {"",
       {"Amostra atual: Decl.  Incl.  ", "MAX:     1.10  30.00  10.00  ",
        "MED:     0.98 120.00  20.00  ", "MIN:     0.92 270.00 -45.50  ",
        "MAX-----|-----|-MED-|-----MIN", "  \\-------- 18.00 % ------/  "}},
      {"Down",
       {"Amostra atual: Decl.  Incl.  ", "MAX:     1.05  30.00  10.00  ",
        "MED:     1.00 120.00  20.00  ", "MIN:     0.95 270.00  65.00  ",
        "MAX-----|----MED----|-----MIN", "  \\-------- 10.00 % ------/  "}},
      // Equal principal values: no place for "MED" and no percentage.
      {"Down Down",
       {"Amostra atual: Decl.  Incl.  ", "MAX:     1.00  30.00  10.00  ",
        "MED:     1.00 120.00  20.00  ", "MIN:     1.00 270.00  65.00  ",
        "MAX-----|-----|-----|-----MIN", "  \\--------       % ------/  "}},
  };
  for (const Case& c : cases) {
    const Screen s = RunKeys(dir, data, c.keys);
    for (int row = 17; row <= 22; ++row) {
      EXPECT_EQ(s.Row(row).substr(0, 29), c.rows17to22[static_cast<std::size_t>(row - 17)])
          << "keys \"" << c.keys << "\", row " << row;
    }
  }
}

TEST(SampleScreen, MeanPanelOfTheSelectedSamples) {
  TempDir dir;
  const std::string data = kFixtures + "mean3.dat";
  // The same percentage as in the panel of the current sample: (1051.04 - 945.64) / 1000.00, the
  // mean of the three values, gives 10.54.
  const std::vector<std::string> mean = {
      "*Media atual:  Decl.  Incl.  ", "MAX:  1051.04   33.7    7.8  ",
      "MED:  1003.32  125.4   11.7  ", "MIN:   945.64  270.9   75.8  ",
      "MAX-----|---MED-----|-----MIN", "  \\-------- 10.54 % ------/  "};
  const std::string blank(29, ' ');
  // With fewer than two samples selected there is no mean: the headings stay, while the numbers,
  // the scale and the percentage are blank. Blanks are compared too, so figures left over from an
  // earlier mean would fail.
  const std::vector<std::string> frame = {"*Media atual:  Decl.  Incl.  ",
                                          "MAX:" + blank.substr(4),
                                          "MED:" + blank.substr(4),
                                          "MIN:" + blank.substr(4),
                                          blank,
                                          blank};
  struct Case {
    std::string keys;
    const std::vector<std::string>* rows24to29;
  };
  // In the last case the cursor stands on the third sample when all are off, and Enter, Up, Enter,
  // Up, Enter selects them again from the bottom. The mean must be the one from the start.
  const Case cases[] = {
      {"", &mean},
      {"Enter Down Enter", &frame},                                    // one selected
      {"Enter Down Enter Down Enter", &frame},                         // none selected
      {"Enter Down Enter Down Enter Enter Up Enter Up Enter", &mean},  // all again
  };
  for (const Case& c : cases) {
    const Screen s = RunKeys(dir, data, c.keys);
    for (int row = 24; row <= 29; ++row) {
      EXPECT_EQ(s.Row(row).substr(0, 29), (*c.rows24to29)[static_cast<std::size_t>(row - 24)])
          << "keys \"" << c.keys << "\", row " << row;
    }
  }
}

TEST(SampleScreen, LetterAndNumberGroups) {
  TempDir dir;
  const std::string data = kFixtures + "groups.dat";
  // The "*" column of 12-A1, 12-A2, 12-B1 and 13-A1.
  struct Case {
    std::string keys;
    std::string marks;
  };
  // L acts on the samples sharing number and letter with the current one, N on those sharing the
  // number. The current sample is switched and the others take its new state rather than each
  // being switched. From 12-A1, L clears the two A samples and N also 12-B1; from 13-A1, N clears
  // that one alone.
  const Case cases[] = {
      {"L", "  **"},
      {"N", "   *"},
      {"L L", "****"},
      {"n n", "****"},
      {"Enter L", "****"},          // current off, member on: both on
      {"Down Enter Up l", "  **"},  // current on, member off: both off
      {"Down Down Down N", "*** "},
  };
  for (const Case& c : cases) {
    const Screen s = RunKeys(dir, data, c.keys);
    std::string marks;
    // Column 11 of the list holds the mark, so the four rows give one text of four characters.
    for (int row = 3; row <= 6; ++row) marks += s.Row(row)[11];
    EXPECT_EQ(marks, c.marks) << c.keys;
  }
}

// 25 sites numbered 101 to 125, site k holding one sample of group k.
std::string TwentyFiveSites() {
  // The group differs from site to site, so the label in the list shows whose samples were loaded,
  // independently of the site number on the screen.
  std::string text = "COL,Sitios\r\n";
  for (int k = 1; k <= 25; ++k) {
    text += "SIT," + std::to_string(100 + k) + "\r\nBLO," + std::to_string(k) +
            "\r\nAMO,A1,0,0,S,M,0,0,A,0,0\r\n" +
            "ANI,a,30,10,1050,123.6,19.7,1000,274.5,67.7,950\r\n";
  }
  return text;
}

TEST(SampleScreen, SiteKeys) {
  TempDir dir;
  WriteFile(dir / "sites.dat", TwentyFiveSites());
  struct Case {
    std::string keys;
    int site;
  };
  const std::string toTwelve = Repeat("Right", 11);
  // PgUp goes ten sites forward and PgDn ten back, both held within 1 and 25: from 12, PgUp gives
  // 22 and then 25, and from 8, PgDn gives 1. Left on the first site and Right on the last stay
  // where they are.
  const Case cases[] = {
      {"Right", 2},
      {"Left", 1},
      {"End", 25},
      {"End Right", 25},
      {"End Left", 24},
      {"End Home", 1},
      {"PgUp", 11},
      {toTwelve + " PgUp", 22},
      {toTwelve + " PgUp PgUp", 25},
      {Repeat("Right", 7) + " PgDn", 1},
      {"End PgDn", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const Screen s = RunKeys(dir, (dir / "sites.dat").string(), c.keys);
    const std::string number = std::to_string(100 + c.site);
    // Two blanks, the three digits of the number and "<" fill these six columns.
    EXPECT_EQ(s.Row(2).substr(7, 6), "  " + number + "<");
    // The site was loaded: its sample is listed and selected.
    const std::string core = std::to_string(c.site) + "-A1";
    EXPECT_EQ(s.Row(3).substr(0, 13), std::string(6 - core.size(), ' ') + core + "[sma]*<");
  }
}

TEST(SampleScreen, FileWithoutSiteLines) {
  TempDir dir;
  WriteFile(dir / "nosites.dat",
            "COL,Sem sitios\r\nBLO,3\r\nAMO,B12,0,0,S,M,0,0,A,0,0\r\n"
            "ANI,a,30,10,1050,123.6,19.7,1000,274.5,67.7,950\r\n"
            "AMO,B13,0,0,S,M,0,0,A,0,0\r\n"
            "ANI,a,40,5,1100,131,8,1020,277,80,900\r\n");
  struct Case {
    std::string keys, band;
  };
  // End and PgUp go to site 0, which reads the whole file again; Home and
  // PgDn come back to site 1.
  const Case cases[] = {
      {"", "<Home>"},      {"Right", "<Home>"},    {"End", "<<PgDn>"},
      {"PgUp", "<<PgDn>"}, {"End Home", "<Home>"}, {"PgUp Enter PgDn", "<Home>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const Screen s = RunKeys(dir, (dir / "nosites.dat").string(), c.keys);
    EXPECT_EQ(s.status, 0);
    // The band tells the two sites apart, since both list the same samples.
    EXPECT_EQ(s.Row(2).substr(0, c.band.size()), c.band);
    // Holds for the last case as well: B12 is switched off on site 0 and is selected again after
    // PgDn.
    EXPECT_EQ(s.Row(3).substr(0, 13), " 3-B12[sma]*<");
    EXPECT_EQ(s.Row(4).substr(0, 13), " 3-B13[sma]* ");
  }
}

TEST(SampleScreen, KeysThatChangeNothingLeaveTheScreenAsItWas) {
  TempDir dir;
  const std::string data = kFixtures + "groups.dat";
  // The screen without keys, against which each of the runs below is compared.
  const Screen still = RunKeys(dir, data, "");
  ASSERT_EQ(still.status, 0);
  // Two missing images would compare as equal, so the reference must exist.
  ASSERT_FALSE(still.png.empty());
  // Up, Left, Home and End are here because the cursor already stands at the edge they lead to.
  for (const std::string keys :
       {"Esc", "F1", "F12", "x", "Tab", "Space", "Up", "Left", "Home", "End", "Esc F1 x"}) {
    const Screen s = RunKeys(dir, data, keys);
    EXPECT_EQ(s.status, 0) << keys;
    EXPECT_EQ(s.rows, still.rows) << keys;
    // Equal bytes also rule out changes in the drawing that the text rows cannot show.
    EXPECT_EQ(s.png, still.png) << keys;
  }
  // None of these keys may have the side effect of G.
  EXPECT_FALSE(std::filesystem::exists(dir / kWorkFile));
}

TEST(SampleScreen, GMakesSureTheWorkFileExists) {
  TempDir dir;
  const std::string data = kFixtures + "groups.dat";
  const Screen still = RunKeys(dir, data, "");

  const Screen created = RunKeys(dir, data, "G");
  EXPECT_EQ(created.status, 0);
  ASSERT_TRUE(std::filesystem::exists(dir / kWorkFile));
  // G creates the file empty and, as the next two checks show, leaves the screen unchanged.
  EXPECT_EQ(std::filesystem::file_size(dir / kWorkFile), 0u);
  EXPECT_EQ(created.rows, still.rows);
  EXPECT_EQ(created.png, still.png);

  // A file from earlier work keeps its content: G neither empties it nor adds to it, even when
  // pressed twice, in lower and upper case.
  const std::string earlier = "COL,older\r\n1,2,3\r\n";
  WriteFile(dir / kWorkFile, earlier);
  EXPECT_EQ(RunKeys(dir, data, "g G").status, 0);
  EXPECT_EQ(ReadFile(dir / kWorkFile), earlier);
}

TEST(SampleScreen, WorkFileThatCannotBeCreatedEndsWithItsName) {
  TempDir dir;
  // A directory under that name blocks the file for every user, whereas missing write permission
  // would not stop root.
  std::filesystem::create_directory(dir / kWorkFile);
  const Screen s = RunKeys(dir, kFixtures + "groups.dat", "Down G Down");
  EXPECT_EQ(s.status, 1);
  EXPECT_NE(s.err.find(kWorkFile), std::string::npos) << s.err;
}

TEST(SampleScreen, FEndsTheProgram) {
  TempDir dir;
  const std::string data = kFixtures + "groups.dat";
  // The loop variable is a std::string built from each literal, as RunKeys expects.
  for (const std::string keys : {"F", "f"}) {
    EXPECT_EQ(RunKeys(dir, data, keys).status, 0) << keys;
  }
  // Keys after the end command are never read.
  const Screen s = RunKeys(dir, data, "Down F Down Down");
  EXPECT_EQ(s.status, 0);
  // One Down was carried out before F, so the cursor is on the second sample; the two after it
  // would have moved it on. The screen is still written when F ends the program.
  EXPECT_EQ(s.Row(4).substr(0, 13), " 12-A2[sma]*<");
}

}  // namespace
}  // namespace tensavg::testing
