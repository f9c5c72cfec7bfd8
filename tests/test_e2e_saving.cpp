// The operator's work kept by the real binary: the selection file across sessions and in the
// report, the checks at start, and G, which never ends a session.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace tensavg::testing {
namespace {

namespace fs = std::filesystem;

// Source of the data file. Tests work on a copy of it, so the original can also serve to show that
// a run left its data alone.
const std::string kFixture = std::string(TENSAVG_FIXTURES) + "/report/means.dat";

// getline drops the newline that ends a line, so "a\nb\n" gives two elements and an empty text
// gives none. The sizes checked below therefore count lines, headers included.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Mostly used with "\n" on standard error, where it gives the number of messages.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// GoogleTest builds a new fixture object for each test, so each one starts in its own directory
// holding just means.dat. The program runs in that directory, which is why the tests can pass bare
// file names.
class Saving : public ::testing::Test {
 protected:
  void SetUp() override { fs::copy_file(kFixture, dir / "means.dat"); }
  RunResult Run(const std::vector<std::string>& args) { return RunTensavg(args, dir.path()); }
  TempDir dir;
};

// Three runs share sel.csv: the first session writes it, the second reads it back, and the report
// applies it. The means of the first session are the reference for both others.
TEST_F(Saving, ChoicesSurviveTheSessionAndTheReportFollowsThem) {
  // One sample left out on each of three sites, a mean saved on each.
  const RunResult first = Run({"--keys", "Enter G Right Down Enter G Right Down Enter G",
                               "--selection", "sel.csv", "--means", "first.csv", "means.dat"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  const auto stored = Lines(ReadFile(dir / "sel.csv"));
  // Two head lines and one row for each sample left out; samples that stay selected get no row.
  // The cursor starts at the first sample of each site, so Down leads to sample 2 on sites 2 and
  // 3.
  ASSERT_EQ(stored.size(), 5u) << ReadFile(dir / "sel.csv");
  EXPECT_EQ(stored[0], "data_file,means.dat");
  EXPECT_EQ(stored[1], "site,site_id,sample,label,selected");
  EXPECT_EQ(stored[2], "1,101,1,3-A1[sma],0");
  // Only the start of these rows is compared, up to the site, its id and the sample's position;
  // the rest of the label is left open.
  EXPECT_EQ(stored[3].substr(0, 11), "2,102.5,2,3");
  EXPECT_EQ(stored[4].substr(0, 8), "3,103,2,");

  // A new session loads the same choices: the same means without touching a sample.
  const RunResult second = Run({"--keys", "G Right G Right G", "--selection", "sel.csv", "--means",
                                "second.csv", "means.dat"});
  ASSERT_EQ(second.status, 0) << second.err;
  const auto means = Lines(ReadFile(dir / "first.csv"));
  ASSERT_EQ(means.size(), 4u);
  // This session has no Enter among its keys, so equal means can only come from choices read out
  // of sel.csv.
  EXPECT_EQ(Lines(ReadFile(dir / "second.csv")), means);
  EXPECT_EQ(Lines(ReadFile(dir / "sel.csv")), stored) << "nothing changed, nothing rewritten";

  // The report: those three rows with the choices, the others as without a selection file.
  const RunResult plain = Run({"--report", "means.dat"});
  const RunResult curated = Run({"--report", "--selection", "sel.csv", "means.dat"});
  ASSERT_EQ(curated.status, 0) << curated.err;
  const auto plainRows = Lines(plain.out);
  const auto curatedRows = Lines(curated.out);
  ASSERT_EQ(curatedRows.size(), plainRows.size());
  ASSERT_GE(curatedRows.size(), 4u);
  for (std::size_t row = 0; row < curatedRows.size(); ++row) {
    // Row 0 is the header in both outputs. The first session pressed G on sites 1, 2 and 3 in that
    // order, so means[row] and the report's row are the same site.
    if (row >= 1 && row <= 3) {
      EXPECT_EQ(curatedRows[row], means[row]);
      // Without this check, a selection file ignored by the report could go unnoticed if the means
      // happened to agree.
      EXPECT_NE(curatedRows[row], plainRows[row]);
    } else {
      EXPECT_EQ(curatedRows[row], plainRows[row]) << "row " << row;
    }
  }
  const RunResult json =
      Run({"--report", "--format", "json", "--selection", "sel.csv", "means.dat"});
  EXPECT_NE(json.out.find("\"excluded\":[\"3-A1[sma]\"]"), std::string::npos) << json.out;
}

TEST_F(Saving, RowsThatNoLongerFitAreReportedAndKept) {
  const std::string stale =
      "data_file,means.dat\n"
      "site,site_id,sample,label,selected\n"
      "1,101,4,4-B1[sma],0\n"
      "2,999,1,3-A1[sma],0\n"
      "3,103,1,no such sample,0\n"
      "9,109,1,x,0\n";
  WriteFile(dir / "sel.csv", stale);
  const RunResult report = Run({"--report", "--selection", "sel.csv", "means.dat"});
  ASSERT_EQ(report.status, 0) << report.err;
  // One message for each stale row, and the status stays 0: stale rows are a warning here, not a
  // failure.
  EXPECT_EQ(Count(report.err, "\n"), 3u) << report.err;
  for (const char* line : {"line 4", "line 5", "line 6"}) {
    EXPECT_NE(report.err.find(line), std::string::npos) << report.err;
  }
  EXPECT_EQ(Lines(report.out)[1].substr(0, 10), "1,101,4,3,") << "the row that fits applies";

  // A change on another site rewrites the file with every stale row still in it.
  const RunResult session =
      Run({"--keys", "Right Right Right Enter", "--selection", "sel.csv", "means.dat"});
  ASSERT_EQ(session.status, 0) << session.err;
  const std::string after = ReadFile(dir / "sel.csv");
  // Each line is searched for by itself, so the rows may change their order in the rewritten file
  // but not their text.
  for (const auto& line : Lines(stale)) EXPECT_NE(after.find(line), std::string::npos) << line;
  // Three times Right leads from site 1 to site 4, where Enter leaves out sample 1. The leading
  // newline ties the match to the start of a row.
  EXPECT_NE(after.find("\n4,104,1,"), std::string::npos) << after;
}

TEST_F(Saving, FilesThatCannotBeKeptAreRefusedAtStart) {
  ::mkfifo((dir / "fifo").c_str(), 0600);
  fs::create_directory(dir / "folder");
  // Well formed, but made for another data file, so its choices must not be applied to means.dat.
  WriteFile(dir / "other.csv", "data_file,other.dat\nsite,site_id,sample,label,selected\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Status 1 stands for a file that cannot be used, status 2 for a command line that names the
  // data file as its own selection file.
  const std::vector<Case> cases = {
      {{"--means", "folder"}, 1, "folder"},
      {{"--means", "fifo"}, 1, "FIFO"},
      {{"--means", "/dev/null"}, 1, "device"},
      {{"--means", "nowhere/m.csv"}, 1, "nowhere"},
      {{"--selection", "fifo"}, 1, "FIFO"},
      {{"--selection", "nowhere/s.csv"}, 1, "nowhere"},
      {{"--selection", "other.csv"}, 1, "other.dat"},
      {{"--selection", "means.dat"}, 2, "is the data file"},
      {{"--report", "--selection", "other.csv"}, 1, "other.dat"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // Cases without --report become headless sessions that press G. Had such a session started, G
    // would have made the work file, so its absence below shows that the refusal came first.
    if (args.front() != "--report") args.insert(args.begin(), {"--keys", "G"});
    args.push_back("means.dat");
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "TENSAVG.$$1")) << "the session never started";
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
  }
  // One case offered means.dat as the selection file, so its bytes are compared with the original.
  EXPECT_EQ(ReadFile(dir / "means.dat"), ReadFile(kFixture));
}

TEST_F(Saving, AWorkFileThatCannotBeMadeDoesNotEndTheSession) {
  // A folder, a FIFO without a reader, and a symbolic link to nothing, which is not followed.
  const auto work = dir / "TENSAVG.$$1";
  for (int kind = 0; kind < 3; ++kind) {
    // Clears what the previous pass put under this name; on the first pass there is nothing to
    // remove, which is no error.
    fs::remove_all(work);
    if (kind == 0) fs::create_directory(work);
    if (kind == 1) ::mkfifo(work.c_str(), 0600);
    // Opening the link for creation and following it would make "elsewhere", which is checked for
    // below.
    if (kind == 2) fs::create_symlink(dir / "elsewhere", work);
    const RunResult r =
        Run({"--keys", "G Down Enter G", "--means", "m.csv", "--text", "t.txt", "means.dat"});
    EXPECT_EQ(r.status, 1) << kind;
    // Two G in the keys, so two messages: the second G tries again after the first has failed.
    EXPECT_EQ(Count(r.err, "\n"), 2u) << r.err;
    EXPECT_NE(r.err.find("work file TENSAVG.$$1"), std::string::npos) << r.err;
    EXPECT_EQ(Lines(ReadFile(dir / "m.csv")).size(), 3u) << "both means saved";
    EXPECT_TRUE(fs::exists(dir / "t.txt")) << "the session went on to its end";
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    // Means are appended to an existing file, so one left here would give the next pass more than
    // a header and two rows.
    fs::remove(dir / "m.csv");
  }
}

TEST_F(Saving, GTellsWhatItSavedOnlyWhenAsked) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The messages give the site's position and then its id in brackets. A G without a means file
  // still ends with status 0.
  const std::vector<Case> cases = {
      {{"--keys", "G"}, ""},
      {{"--keys", "G", "--verbose"},
       "tensavg: G: no --means file: the mean of site 1 (101) is not saved\n"},
      {{"--keys", "Right G", "--verbose", "--means", "m.csv"},
       "tensavg: G: mean of site 2 (102.5) saved\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("means.dat");
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, 0);
    // Compared whole, so an additional message fails the test too.
    EXPECT_EQ(r.err, c.err);
  }
}

// The disk filled to its last byte, as root can make it: a tmpfs of 64 KiB.
TEST_F(Saving, AFullDiskEndsNoSessionAndLeavesNoFragment) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small filesystem needs root";
  const fs::path small = dir / "small";
  fs::create_directory(small);
  // Even root can be refused a mount, in a container for example; the test is then skipped, not
  // failed.
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  // The destructor also runs when an ASSERT leaves the test early, and before the fixture removes
  // its directory, so the mount is gone by then. MNT_DETACH lets go of it even while something in
  // it is still open.
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{small.string()};
  // A file begun by an earlier run: its header, then rows that cross the end
  // of the file's last page, where the room runs out.
  const RunResult begun = Run({"--keys", "G", "--means", "small/means.csv", "means.dat"});
  ASSERT_EQ(begun.status, 0) << begun.err;
  std::string before = ReadFile(small / "means.csv");
  const std::string row = before.substr(before.find('\n') + 1);
  while (before.size() + row.size() <= 4096) before += row;
  // The file now ends so close to 4096 bytes that one more row would pass them. An append can then
  // fit in part and fail for the rest, which is the case that could leave a fragment.
  WriteFile(small / "means.csv", before);
  const int filler = ::open((small / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(filler, 0);
  // One byte at a time, until write fails: a larger block could be refused while a few bytes are
  // still free.
  while (::write(filler, before.data(), 1) > 0) {
  }
  ::close(filler);

  const RunResult full =
      Run({"--keys", "G Right G", "--means", "small/means.csv", "--text", "t.txt", "means.dat"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(Count(full.err, "means file small/means.csv"), 3u) << "two G and the last try";
  // Byte for byte the old content, so no part of a row that failed stays behind.
  EXPECT_TRUE(ReadFile(small / "means.csv") == before);
  EXPECT_TRUE(fs::exists(dir / "t.txt")) << "the session went on to its end";

  fs::remove(small / "filler");
  const RunResult room = Run({"--keys", "G", "--means", "small/means.csv", "means.dat"});
  EXPECT_EQ(room.status, 0) << room.err;
  const std::string after = ReadFile(small / "means.csv");
  // Must hold before the next line, since substr throws when its start lies past the end of the
  // text.
  ASSERT_EQ(after.substr(0, before.size()), before);
  // Exactly one row is added, the one of this run; rows that failed on the full disk do not turn
  // up later.
  EXPECT_EQ(after.substr(before.size()), row);
}

TEST_F(Saving, ImagesAndTextScreensNeverWaitForAReader) {
  ::mkfifo((dir / "fifo").c_str(), 0600);
  // Opening a FIFO for writing normally blocks until a reader comes, and here none does, so a
  // program that waited would hang the test.
  for (const char* option : {"--png", "--text"}) {
    const RunResult r = Run({option, "fifo", "means.dat"});
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_NE(r.err.find("FIFO"), std::string::npos) << r.err;
    // A device is accepted for these outputs, unlike for --means, which refuses /dev/null.
    EXPECT_EQ(Run({option, "/dev/null", "means.dat"}).status, 0) << option;
  }
}

}  // namespace
}  // namespace tensavg::testing
