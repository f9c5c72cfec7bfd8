// The main loop driven directly, with a host that can act between passes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>
#include <tuple>

#include "app/program.h"
#include "data/file_error.h"
#include "platform/keys.h"
#include "test_host.h"
#include "test_support.h"

namespace tensavg::testing {
namespace {

const std::string kTwoSites =
    "SIT,1\r\nBLO,1\r\nAMO,A1,0,0,S,M,0,0,A,0,0\r\nANI,x,30,10,1050,123.6,19.7,1000,274.5,67.7,"
    "950\r\n"
    "SIT,2\r\nBLO,2\r\nAMO,B1,0,0,S,M,0,0,A,0,0\r\nANI,x,40,5,1100,131,8,1020,277,80,900\r\n";

TEST(Session, DataFileRemovedBeforeASiteChangeEndsWithAReport) {
  TempDir dir;
  const auto file = dir / "two.dat";
  WriteFile(file, kTwoSites);
  TestHost host({ExtendedKey(kScanDown), ExtendedKey(kScanRight)});
  host.beforeKey = [&](int n) {
    if (n == 1) std::filesystem::remove(file);
  };
  Display display(host);
  Session session;
  session.dataFile = file.string();
  std::ostringstream err;
  EXPECT_EQ(RunSession(session, display, err), 1);
  EXPECT_NE(err.str().find(file.string()), std::string::npos) << err.str();
  EXPECT_EQ(display.Mode(), ScreenMode::Text);
}

// The data file rewritten between two site loads: the second load refuses to
// read sites where a file that is gone had them, so the screen never shows a
// garbled site; the session ends with a report naming the file and status 1.
TEST(Session, DataFileChangedBetweenSiteLoadsEndsWithAReport) {
  const std::string sameSize = [] {
    std::string s = kTwoSites;
    s[s.find("B1")] = 'C';
    return s;
  }();
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> change;
  } cases[] = {
      {"truncated", [](const auto& f) { std::filesystem::resize_file(f, 40); }},
      {"appended to",
       [](const auto& f) {
         std::ofstream out(f, std::ios::binary | std::ios::app);
         out << "SIT,3\r\n";
       }},
      {"rewritten with as many bytes",
       [&](const auto& f) {
         // Later than the clock of the file system moves on.
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
         WriteFile(f, sameSize);
       }},
      {"replaced",
       [&](const auto& f) {
         WriteFile(f.string() + ".new", sameSize);
         std::filesystem::rename(f.string() + ".new", f);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir / "two.dat";
    WriteFile(file, kTwoSites);
    TestHost host({ExtendedKey(kScanDown), ExtendedKey(kScanRight), ExtendedKey(kScanLeft)});
    host.beforeKey = [&](int n) {
      if (n == 1) c.change(file);
    };
    Display display(host);
    Session session;
    session.dataFile = file.string();
    std::ostringstream err;
    EXPECT_EQ(RunSession(session, display, err), 1);
    EXPECT_EQ(err.str(), file.string() +
                             " changed while the program ran; its sites are no longer where the "
                             "first reading found them. Start the program again to read it "
                             "anew.\n");
    EXPECT_EQ(session.tableSite.position, 1);
    EXPECT_EQ(display.Mode(), ScreenMode::Text);
  }
}

// The collection reader given a file with text but no record of its types
// (the format recognition, which comes first, refuses most such files) does
// not show it as an empty collection; an empty file it does show, with a word.
TEST(Session, CollectionWithoutAKnownRecordIsRefused) {
  TempDir dir;
  const auto table = dir / "table.csv";
  WriteFile(table, "Sample,Dec,Inc\nA1,30,10\n");
  const auto empty = dir / "empty.dat";
  WriteFile(empty, "");
  for (const auto& [file, status, message] :
       {std::tuple{table, 1,
                   "tensavg: " + table.string() +
                       " is not a data file: it holds no COL, SIT, BLO, BPB, CIL, BPC, AMO or "
                       "ANI record\n"},
        std::tuple{empty, 0,
                   "tensavg: " + empty.string() + ": no records; read as an empty collection\n"}}) {
    TestHost host;
    Display display(host);
    Session session;
    session.dataFile = file.string();
    std::ostringstream err;
    EXPECT_EQ(RunSession(session, display, err), status);
    EXPECT_EQ(err.str(), message);
    EXPECT_EQ(session.refused, status != 0);
  }
}

TEST(Session, EveryPassBlinksForTwoTenthsAndIsPresented) {
  TempDir dir;
  WriteFile(dir / "two.dat", kTwoSites);
  TestHost host({ExtendedKey(kScanDown), ExtendedKey(kScanUp), "x"});
  Display display(host);
  Session session;
  session.dataFile = (dir / "two.dat").string();
  std::ostringstream err;
  ASSERT_EQ(RunSession(session, display, err), 0) << err.str();
  // Three keyed passes and one empty one.
  EXPECT_NEAR(host.clock() - 1000, 4 * 0.2, 1e-6);
  EXPECT_GE(host.presents(), 4);
  EXPECT_EQ(display.Mode(), ScreenMode::Text);
}

TEST(Session, EndCommandStopsBeforeLaterKeys) {
  TempDir dir;
  WriteFile(dir / "two.dat", kTwoSites);
  TestHost host({"F", ExtendedKey(kScanRight), ExtendedKey(kScanRight)});
  Display display(host);
  Session session;
  session.dataFile = (dir / "two.dat").string();
  std::ostringstream err;
  ASSERT_EQ(RunSession(session, display, err), 0);
  EXPECT_NEAR(host.clock() - 1000, 0.2, 1e-6);
  EXPECT_EQ(session.nav.CurrentSite, 1);
}

// 20,000 random keys over 25 sites, one of them without samples: after every
// pass the current site and sample stay within their bounds.
TEST(Session, KeyStormKeepsSiteAndSampleInBounds) {
  TempDir dir;
  std::string data = "COL,storm\r\n";
  for (int k = 1; k <= 25; ++k) {
    data += "SIT," + std::to_string(k) + "\r\nBLO," + std::to_string(k % 4) + "\r\n";
    const int samples = k == 13 ? 0 : 1 + (k * 7) % 19;
    for (int n = 0; n < samples; ++n) {
      data += "AMO," + std::string(1, static_cast<char>('A' + n % 3)) + std::to_string(n) +
              ",0,0,S,M,0,0,A,15,30\r\n";
      data += (n % 3) ? "ANI,x,30,10,1050,123.6,19.7,1000,274.5,67.7,950\r\n"
                      : "ANI,x,40,5,1100,131,8,1020,277,80,900\r\n";
    }
  }
  WriteFile(dir / "storm.dat", data);

  const std::string pool[] = {ExtendedKey(kScanHome),
                              ExtendedKey(kScanEnd),
                              ExtendedKey(kScanLeft),
                              ExtendedKey(kScanRight),
                              ExtendedKey(kScanPgUp),
                              ExtendedKey(kScanPgDn),
                              ExtendedKey(kScanUp),
                              ExtendedKey(kScanDown),
                              ExtendedKey(kScanDown),
                              "\r",
                              "l",
                              "L",
                              "n",
                              "N",
                              "x",
                              "\x1b",
                              ""};
  std::mt19937 rng(2024);
  std::vector<std::string> keys;
  for (int i = 0; i < 20000; ++i) keys.push_back(pool[rng() % std::size(pool)]);

  TestHost host(keys);
  Display display(host);
  Session session;
  session.dataFile = (dir / "storm.dat").string();
  int violations = 0;
  host.beforeKey = [&](int pass) {
    if (pass == 0) return;
    const NavigationState& nav = session.nav;
    const int n = session.table.SampleCount();
    const bool siteOk = nav.CurrentSite >= 1 && nav.CurrentSite <= 25;
    const bool sampleOk = nav.CurrentSample >= 1 && nav.CurrentSample <= std::max(n, 1);
    if (!siteOk || !sampleOk) ++violations;
  };
  std::ostringstream err;
  ASSERT_EQ(RunSession(session, display, err), 0) << err.str();
  EXPECT_EQ(violations, 0);
}

}  // namespace
}  // namespace tensavg::testing
