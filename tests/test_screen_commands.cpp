// The keyboard commands, the work file and the blink of the current sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/file_error.h"
#include "data/number_text.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "screen/commands.h"
#include "tensor/constants.h"
#include "test_support.h"

namespace tensavg {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Builds a table with one sample per label, in the order given, so sample n comes from label n. A
// label needs a '-' and a later '[': " 12-A1[sma]" gives the group text "12" and the name "A1".
// The remaining fields keep the defaults of Sample, and the tests below rely on Selected starting
// as true.
SampleTable Labelled(const std::vector<std::string>& labels) {
  SampleTable table;
  for (const std::string& label : labels) {
    // Group and name as the collection reader keeps them beside the label
    // it builds: the group text right-aligned before '-', the marks in [].
    Sample s;
    s.SampleLabel = label;
    const std::size_t dash = label.find('-');
    const std::size_t first = label.find_first_not_of(' ');
    // The view starts at the first non-blank character, so ParseNumber gets "12" and not " 12".
    s.GroupNumber = ParseNumber(std::string_view(label).substr(first, dash - first));
    // The length excludes both delimiters: in " 12-A1[sma]" the dash is at 3 and the bracket at 6,
    // which leaves 6 - 3 - 1 = 2 characters.
    s.Name = label.substr(dash + 1, label.find('[') - dash - 1);
    table.samples.push_back(s);
  }
  return table;
}

// Copies the selection out in table order, so that one comparison covers the samples a key should
// change and those it must leave alone.
std::vector<bool> Flags(const SampleTable& table) {
  std::vector<bool> flags;
  for (const Sample& s : table.samples) flags.push_back(s.Selected);
  return flags;
}

// Starts with the previous position equal to the current one. A later difference, or a
// PreviousSample of 0, is then the work of HandleKey.
NavigationState At(int site, int sample) {
  NavigationState nav;
  nav.CurrentSite = nav.PreviousSite = site;
  nav.CurrentSample = nav.PreviousSample = sample;
  return nav;
}

// Site moves are held within 1 and the number of sites, and the move is left readable as the pair
// PreviousSite and CurrentSite.
TEST(HandleKey, SiteKeysStopAtTheEnds) {
  struct Case {
    int sites, from;
    unsigned char scan;
    int to;
  };
  // PgUp and PgDn move by ten and are then cut to the range: 12 gives 22, 22 would give 32 and
  // stops at 25, 8 would give -2 and stops at 1. With no sites the upper end is 0 for End and
  // PgUp, yet Right from 1 stays at 1 and does not fall back to 0.
  const Case cases[] = {
      {25, 7, kScanHome, 1},
      {25, 3, kScanEnd, 25},
      {25, 1, kScanLeft, 1},
      {25, 5, kScanLeft, 4},
      {25, 25, kScanRight, 25},
      {25, 5, kScanRight, 6},
      {25, 12, kScanPgUp, 22},
      {25, 22, kScanPgUp, 25},
      {25, 15, kScanPgUp, 25},
      {25, 8, kScanPgDn, 1},
      {25, 11, kScanPgDn, 1},
      {25, 21, kScanPgDn, 11},
      // A file without site lines: End and PgUp go to site 0, which loads
      // from the first line like site 1.
      {0, 1, kScanEnd, 0},
      {0, 1, kScanPgUp, 0},
      {0, 0, kScanHome, 1},
      {0, 0, kScanPgDn, 1},
      {0, 1, kScanRight, 1},
      {0, 0, kScanLeft, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("S = " + std::to_string(c.sites) + ", from " + std::to_string(c.from) +
                 ", scan code " + std::to_string(c.scan));
    SampleTable table = Labelled({" 12-A1[sma]", " 12-A2[sma]"});
    NavigationState nav = At(c.from, 2);
    EXPECT_EQ(HandleKey(ExtendedKey(c.scan), nav, table, c.sites), KeyOutcome::Continue);
    EXPECT_EQ(nav.CurrentSite, c.to);
    EXPECT_EQ(nav.PreviousSite, c.from);
    // HandleKey does not reset the sample when the site changes; both sample fields must come
    // through untouched.
    EXPECT_EQ(nav.CurrentSample, 2);
    EXPECT_EQ(nav.PreviousSample, 2);
  }
}

// Sample moves stay within 1 and N. With N = 0 the current sample remains 1, so a CurrentSample of
// 1 does not prove that the table holds a sample.
TEST(HandleKey, SampleKeysStayWithinTheSite) {
  struct Case {
    int samples, from;
    unsigned char scan;
    int to;
  };
  const Case cases[] = {
      {3, 1, kScanUp, 1},   {3, 3, kScanUp, 2}, {3, 3, kScanDown, 3},
      {3, 2, kScanDown, 3}, {0, 1, kScanUp, 1}, {0, 1, kScanDown, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("N = " + std::to_string(c.samples) + ", from " + std::to_string(c.from));
    // The labels are all alike because Up and Down depend only on how many samples there are.
    SampleTable table = Labelled(std::vector<std::string>(c.samples, "  1-A1[sma]"));
    NavigationState nav = At(4, c.from);
    HandleKey(ExtendedKey(c.scan), nav, table, 9);
    EXPECT_EQ(nav.CurrentSample, c.to);
    EXPECT_EQ(nav.PreviousSample, c.from);
    EXPECT_EQ(nav.CurrentSite, 4);
  }
}

// Samples count from 1, so a PreviousSample of 0 matches no sample and can serve as the request
// for a full redraw.
TEST(HandleKey, EnterTogglesTheCurrentSampleAndRequestsTheFullRedraw) {
  SampleTable table = Labelled({" 12-A1[sma]", " 12-A2[sma]"});
  NavigationState nav = At(1, 2);
  HandleKey("\r", nav, table, 1);
  EXPECT_EQ(Flags(table), (std::vector<bool>{true, false}));
  EXPECT_EQ(nav.PreviousSample, 0);
  // Put back to a real sample number, so that the second Enter has to write the 0 again for the
  // check below to hold.
  nav.PreviousSample = 2;
  HandleKey("\r", nav, table, 1);
  EXPECT_EQ(Flags(table), (std::vector<bool>{true, true}));
  EXPECT_EQ(nav.PreviousSample, 0);

  // A site without samples has nothing to toggle and nothing to redraw.
  SampleTable empty;
  NavigationState none = At(1, 1);
  // CurrentSample is 1 although the table is empty, so each of these keys has to check the table
  // before it looks the sample up.
  for (const char* key : {"\r", "l", "N"}) {
    HandleKey(key, none, empty, 1);
    EXPECT_EQ(none.PreviousSample, 1) << key;
  }
}

// L and N first flip the current sample, then give its new flag to every member of its group. N
// goes by the group number alone; L also needs the same first character of the name, upper and
// lower case being different. Both keys work in either case.
TEST(HandleKey, GroupsTakeTheCurrentSamplesNewFlag) {
  const std::vector<std::string> fourLabels = {" 12-A1[sma]", " 12-A2[sma]", " 12-B1[sma]",
                                               " 13-A1[sma]"};
  struct Case {
    const char* what;
    std::vector<std::string> labels;
    std::vector<bool> before;
    int current;
    std::string keys;
    std::vector<bool> after;
  };
  // The two mixed cases separate setting from toggling. From {0, 1, 1, 1}, L turns sample 1 on and
  // leaves sample 2 on, where a toggle would turn it off. From {1, 0, 0, 0}, sample 1 goes off and
  // sample 2 stays off, where a toggle would turn it on.
  const Case cases[] = {
      {"letter group", fourLabels, {1, 1, 1, 1}, 1, "L", {0, 0, 1, 1}},
      {"number group", fourLabels, {1, 1, 1, 1}, 1, "N", {0, 0, 0, 1}},
      {"lower case", fourLabels, {1, 1, 1, 1}, 1, "n", {0, 0, 0, 1}},
      {"twice restores", fourLabels, {1, 1, 1, 1}, 1, "ll", {1, 1, 1, 1}},
      {"twice restores", fourLabels, {1, 1, 1, 1}, 1, "NN", {1, 1, 1, 1}},
      // Members are set, not toggled; samples outside keep their flags.
      {"current off, member on", fourLabels, {0, 1, 1, 1}, 1, "L", {1, 1, 1, 1}},
      {"current on, member off", fourLabels, {1, 0, 0, 0}, 1, "L", {0, 0, 0, 0}},
      {"outside keeps", fourLabels, {1, 1, 0, 1}, 4, "N", {1, 1, 0, 0}},
      {"group 0",
       {"  0-B12[...]", "  0-B13[.m.]", "   0-C1[sma]", "  1-B12[sma]"},
       {1, 1, 1, 1},
       2,
       "L",
       {0, 0, 1, 1}},
      {"fraction", {"2.5-A1[sma]", "2.5-B1[sma]", " 25-A1[sma]"}, {1, 1, 1}, 1, "N", {0, 0, 1}},
      {"fraction letter",
       {"2.5-A1[sma]", "2.5-B1[sma]", "2.5-A9[sma]"},
       {1, 1, 1},
       1,
       "L",
       {0, 1, 0}},
      {"case counts", {" 12-A1[sma]", " 12-a1[sma]"}, {1, 1}, 1, "L", {0, 1}},
      {"leading blanks do not count", {" 12-A1[sma]", "12-A7[sma]"}, {1, 1}, 2, "L", {0, 0}},
      {"long core",
       {"1234567-AB[sma]", "1234567-AC[sma]", "123456-A[sma]"},
       {1, 1, 1},
       1,
       "L",
       {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.keys);
    SampleTable table = Labelled(c.labels);
    // The loop runs over the flags, so a case must not list more flags than labels, or it would
    // index past the samples.
    for (std::size_t i = 0; i < c.before.size(); ++i) table.samples[i].Selected = c.before[i];
    NavigationState nav = At(1, c.current);
    // Each key acts on the flags the one before it left. For "ll" the first key turns the group
    // off and the second turns it on again, which restores the start only because the group began
    // with equal flags.
    for (char k : c.keys) HandleKey(std::string(1, k), nav, table, 1);
    EXPECT_EQ(Flags(table), c.after);
    EXPECT_EQ(nav.PreviousSample, 0);
    EXPECT_EQ(nav.CurrentSample, c.current);
  }
}

// F ends the program loop in either case, while an ignored key must change neither the position
// nor a flag nor ask for a redraw.
TEST(HandleKey, EndAndIgnoredKeys) {
  SampleTable table = Labelled({" 12-A1[sma]", " 12-A2[sma]"});
  for (const char* key : {"f", "F"}) {
    NavigationState nav = At(3, 2);
    EXPECT_EQ(HandleKey(key, nav, table, 5), KeyOutcome::End) << key;
  }
  // "\n" is ignored although "\r" is Enter. The last entry passes its length because a plain C
  // string would stop at the first zero and repeat the empty key.
  const std::vector<std::string> ignored = {"",
                                            std::string(1, kEscape),
                                            std::string(1, kTab),
                                            " ",
                                            "x",
                                            "\n",
                                            ExtendedKey(kScanF1),
                                            ExtendedKey(kScanF12),
                                            std::string(1, '\0'),
                                            std::string("\0\0", 2)};
  for (const std::string& key : ignored) {
    NavigationState nav = At(3, 2);
    EXPECT_EQ(HandleKey(key, nav, table, 5), KeyOutcome::Continue);
    EXPECT_EQ(nav.CurrentSite, 3);
    EXPECT_EQ(nav.CurrentSample, 2);
    EXPECT_EQ(nav.PreviousSample, 2);
    EXPECT_EQ(Flags(table), (std::vector<bool>{true, true}));
  }
}

// Runs the test body with the current directory set to a fresh one.
class WorkFileTest : public ::testing::Test {
 protected:
  // dir_ is declared before saved_, so the fresh directory exists by the time the body moves into
  // it. The move matters because kWorkFileName is used as a relative name.
  WorkFileTest() : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  // The destructor body runs before the members are destroyed, so the process has left the
  // directory by the time dir_ goes away.
  ~WorkFileTest() override { std::filesystem::current_path(saved_); }

  TempDir dir_;
  std::filesystem::path saved_;
};

TEST_F(WorkFileTest, GCreatesTheWorkFileAndNeverWritesIt) {
  SampleTable table = Labelled({" 12-A1[sma]"});
  NavigationState nav = At(1, 1);
  EXPECT_EQ(HandleKey("g", nav, table, 1), KeyOutcome::WorkFileTouched);
  ASSERT_TRUE(std::filesystem::exists(kWorkFileName));
  EXPECT_EQ(std::filesystem::file_size(kWorkFileName), 0u);

  // Existing contents show that a second G does not truncate the file; an empty one could not tell
  // the difference.
  const std::string contents = "earlier means\r\n1,2,3\r\n";
  WriteFile(kWorkFileName, contents);
  EXPECT_EQ(HandleKey("G", nav, table, 1), KeyOutcome::WorkFileTouched);
  EXPECT_EQ(ReadFile(kWorkFileName), contents);
  EXPECT_EQ(nav.PreviousSample, 1);
  EXPECT_TRUE(table.At(1).Selected);
}

TEST_F(WorkFileTest, AWorkFileThatCannotBeCreatedIsAFileError) {
  // A directory of that name cannot be opened for appending, even by root.
  std::filesystem::create_directory(kWorkFileName);
  SampleTable table;
  NavigationState nav = At(1, 1);
  // Caught by hand and not with EXPECT_THROW, because the message must also name the file.
  try {
    HandleKey("G", nav, table, 1);
    FAIL() << "no FileError";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("TENSAVG.$$1"), std::string::npos) << e.what();
  }
}

// Keeps a copy of the frame at every wait, to see the blink's two halves.
class RecordingHost : public Host {
 public:
  std::string ReadKey() override { return ""; }
  double ClockSeconds() override { return clock_; }
  // Time advances only here, by the amount asked for, so the test sees exact pauses without really
  // waiting. The frame is copied because the display goes on drawing into its own after the call.
  void Wait(double seconds, const Frame& frame) override {
    waits.emplace_back(seconds, frame);
    clock_ += seconds;
  }
  void Present(const Frame&) override {}
  bool CloseRequested() override { return false; }

  std::vector<std::pair<double, Frame>> waits;

 private:
  double clock_ = 1000;
};

// Pixels that differ between two frames.
int Differences(const Frame& a, const Frame& b) {
  // Each unequal pair adds 1. The loop takes its bound from the first frame, so both must have the
  // same size.
  int n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

// One pass makes two waits: the first shows the square darkened, the second shows the picture as
// it was before.
TEST(BlinkCurrentSample, DarkensTheSquareForTheFirstPauseOnly) {
  RecordingHost host;
  Display display(host);
  display.SetScreenMode(ScreenMode::Graphics);
  display.SetWindow(kWorldX1, kWorldY1, kWorldX2, kWorldY2);
  // A white ground makes each darkened pixel count as a change; black on black would go unseen.
  display.DrawLine(-1, -1, 1, 1, kWhite, LineMode::FilledBox);
  const Frame before = display.CurrentFrame();

  SampleTable table = Labelled({" 12-A1[sma]", " 12-A2[sma]"});
  table.At(2).ani.D1 = 45;
  table.At(2).ani.I1 = 30;
  const NavigationState nav = At(1, 2);
  BlinkCurrentSample(display, table, nav);

  ASSERT_EQ(host.waits.size(), 2u);
  for (const auto& [seconds, frame] : host.waits) EXPECT_EQ(seconds, double{kBlinkSeconds});
  EXPECT_EQ(Differences(before, host.waits[0].second), 9);
  EXPECT_EQ(Differences(before, host.waits[1].second), 0);
  // The changed pixels are black and form one 3 x 3 square.
  int minX = kScreenWidth, maxX = -1, minY = kScreenHeight, maxY = -1;
  // The bounds start inverted, so the first changed pixel sets all four.
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const std::uint8_t now = host.waits[0].second.At(x, y);
      if (now == before.At(x, y)) continue;
      EXPECT_EQ(now, kBlack);
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  }
  // A span of 2 means three columns, and likewise three rows below. Together with the count of 9
  // changed pixels this proves the square is filled.
  EXPECT_EQ(maxX - minX, 2);
  EXPECT_EQ(maxY - minY, 2);

  // Without a current sample, or with one that cannot be placed on the net,
  // nothing blinks but the pass still takes its two pauses.
  const SampleTable unplaceable = [] {
    SampleTable t = Labelled({" 12-A1[sma]"});
    t.At(1).ani.D1 = std::numeric_limits<float>::quiet_NaN();
    return t;
  }();
  const SampleTable empty;
  for (const SampleTable* t : {&empty, &unplaceable}) {
    // Cleared so that the two waits counted belong to this pass alone. The frame taken at the
    // start still serves, since the pass above restored the picture.
    host.waits.clear();
    BlinkCurrentSample(display, *t, At(1, 1));
    ASSERT_EQ(host.waits.size(), 2u);
    EXPECT_EQ(Differences(before, host.waits[0].second), 0);
    EXPECT_EQ(Differences(before, host.waits[1].second), 0);
  }
}

}  // namespace
}  // namespace tensavg
