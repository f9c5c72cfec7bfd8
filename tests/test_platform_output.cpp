#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "test_support.h"

namespace tensavg {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A terminal to write to: the far end of a fresh pseudo-terminal.
struct PseudoTerminal {
  PseudoTerminal() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) {
      path = ::ptsname(master);
    }
  }
  ~PseudoTerminal() {
    if (master >= 0) ::close(master);
  }
  int master = -1;
  std::string path;
};

TEST(OutputFile, StartCheckByKindOfFile) {
  TempDir dir;
  WriteFile(dir / "old.csv", "x\n");
  ::mkfifo((dir / "fifo").c_str(), 0644);
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "gone" / "target", dir / "dangling");
  fs::create_symlink(dir / "old.csv", dir / "link");
  PseudoTerminal terminal;
  ASSERT_FALSE(terminal.path.empty());

  struct Case {
    std::string path;
    bool imageOk, meansOk, selectionOk;
    const char* why;  // part of the refusal
  };
  const std::vector<Case> cases = {
      {(dir / "old.csv").string(), true, true, true, ""},
      {(dir / "new.csv").string(), true, true, true, ""},
      {(dir / "link").string(), true, true, true, ""},
      {"/dev/null", true, false, false, "device"},
      {terminal.path, true, false, false, "device"},
      {(dir / "fifo").string(), false, false, false, "FIFO"},
      {(dir / "folder").string(), false, false, false, "folder"},
      {(dir / "dangling").string(), false, false, false, "symbolic link to nothing"},
      {(dir / "absent" / "new.csv").string(), false, false, false, "cannot be reached"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string image = CheckOutputPath(c.path, OutputKind::Image);
    const std::string text = CheckOutputPath(c.path, OutputKind::TextScreen);
    const std::string means = CheckOutputPath(c.path, OutputKind::Means);
    const std::string selection = CheckOutputPath(c.path, OutputKind::Selection);
    EXPECT_EQ(image.empty(), c.imageOk) << image;
    EXPECT_EQ(text.empty(), c.imageOk) << text;
    EXPECT_EQ(means.empty(), c.meansOk) << means;
    EXPECT_EQ(selection.empty(), c.selectionOk) << selection;
    if (!c.meansOk) {
      EXPECT_NE(means.find(c.why), std::string::npos) << means;
      EXPECT_NE(means.find("means file " + c.path), std::string::npos) << means;
    }
  }
  EXPECT_FALSE(fs::exists(dir / "new.csv")) << "a check creates nothing";
  EXPECT_FALSE(fs::exists(dir / "gone"));
}

// A FIFO without a reader used to block the open for ever; with a reader it is still no place
// for the means.
TEST(OutputFile, FifoIsRefusedWithoutBlocking) {
  TempDir dir;
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

  for (OutputKind kind : {OutputKind::Image, OutputKind::Means, OutputKind::WorkFile}) {
    const OpenedOutput opened = OpenOutput(fifo, kind, OpenMode::Truncate);
    EXPECT_FALSE(opened.file.is_open());
    EXPECT_NE(opened.error.find("FIFO"), std::string::npos) << opened.error;
  }
  EXPECT_NE(AppendWhole(fifo, OutputKind::Means, "row\n").find("FIFO"), std::string::npos);
  EXPECT_NE(TouchWorkFile(fifo).find("FIFO"), std::string::npos);

  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string error = AppendWhole(fifo, OutputKind::Means, "row\n");
  EXPECT_NE(error.find("FIFO, not a regular file"), std::string::npos) << error;
  ::close(reader);
}

TEST(OutputFile, OpenedOutputBlocksAgainAndWrites) {
  TempDir dir;
  const std::string path = (dir / "screen.txt").string();
  WriteFile(path, "old contents, longer than the new\n");
  OpenedOutput opened = OpenOutput(path, OutputKind::TextScreen, OpenMode::Truncate);
  ASSERT_TRUE(opened.error.empty()) << opened.error;
  EXPECT_EQ(::fcntl(opened.file.fd(), F_GETFL) & O_NONBLOCK, 0);
  ASSERT_EQ(::write(opened.file.fd(), "new\n", 4), 4);
  EXPECT_EQ(opened.file.Close(), 0);
  EXPECT_EQ(ReadFile(path), "new\n");

  OpenedOutput null = OpenOutput("/dev/null", OutputKind::Image, OpenMode::Truncate);
  EXPECT_TRUE(null.error.empty()) << null.error;
}

// Written over without truncating first: the file ends up holding exactly the
// new bytes whether the old contents were longer, shorter or the same length,
// and a device that cannot be cut (/dev/null) is written all the same.
TEST(OutputFile, WriteOverLeavesOnlyTheNewBytes) {
  TempDir dir;
  const std::string path = (dir / "screen.png").string();
  const std::string written = "new bytes\n";
  for (const char* before : {"old contents, longer than the new\n", "old\n", "same size\n", ""}) {
    WriteFile(path, before);
    OpenedOutput opened = OpenOutput(path, OutputKind::Image, OpenMode::Overwrite);
    ASSERT_TRUE(opened.error.empty()) << opened.error;
    EXPECT_EQ(WriteOver(opened.file, reinterpret_cast<const std::uint8_t*>(written.data()),
                        written.size()),
              0);
    EXPECT_EQ(opened.file.Close(), 0);
    EXPECT_EQ(ReadFile(path), written) << before;
  }
  OpenedOutput null = OpenOutput("/dev/null", OutputKind::Image, OpenMode::Overwrite);
  ASSERT_TRUE(null.error.empty()) << null.error;
  EXPECT_EQ(
      WriteOver(null.file, reinterpret_cast<const std::uint8_t*>(written.data()), written.size()),
      0);
}

// A write that fails part-way leaves the bytes that were written and nothing of the old
// contents after them, as a file truncated first would be left: here the file may not grow past
// 4 bytes (RLIMIT_FSIZE, as a full disk), over old contents of 20.
TEST(OutputFile, WriteOverCutsAFailedWriteToWhatWasWritten) {
  TempDir dir;
  const std::string path = (dir / "screen.png").string();
  WriteFile(path, "old contents, twenty");
  OpenedOutput opened = OpenOutput(path, OutputKind::Image, OpenMode::Overwrite);
  ASSERT_TRUE(opened.error.empty()) << opened.error;
  const std::string written = "new bytes past the limit of the file";
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  limit.rlim_cur = 4;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const int error =
      WriteOver(opened.file, reinterpret_cast<const std::uint8_t*>(written.data()), written.size());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(opened.file.Close(), 0);
  EXPECT_EQ(ReadFile(path), "new ");
}

TEST(OutputFile, AppendStartsEveryRowOnAFreshLine) {
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"", "h\nr\n"},               // an empty file gets the header first
      {"h\na\n", "h\na\nr\n"},      // a complete last line
      {"h\na", "h\na\nr\n"},        // the last line lacks its line end
      {"h\na\n\n", "h\na\n\nr\n"},  // what is there is left as it is
  };
  TempDir dir;
  const std::string path = (dir / "means.csv").string();
  for (const Case& c : cases) {
    WriteFile(path, c.before);
    EXPECT_EQ(AppendWhole(path, OutputKind::Means, "r\n", "h\n"), "");
    EXPECT_EQ(ReadFile(path), c.after) << "before: " << c.before;
  }
  fs::remove(path);
  EXPECT_EQ(AppendWhole(path, OutputKind::Means, "r\n", "h\n"), "");
  EXPECT_EQ(ReadFile(path), "h\nr\n") << "a file that did not exist";
}

// On a full filesystem a row that crossed a page boundary used to leave its first part behind,
// and the next row was glued onto it.
// Writes `path` until the filesystem has not one byte left.
void Fill(const fs::path& path) {
  const int filler = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(filler, 0);
  const std::string block(4096, 'f');
  while (::write(filler, block.data(), block.size()) > 0) {
  }
  while (::write(filler, block.data(), 1) > 0) {
  }
  ::close(filler);
}

TEST(OutputFile, FullFilesystemLosesNothingAlreadyWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small filesystem needs root";
  TempDir dir;
  const fs::path mountPoint = dir / "small";
  fs::create_directory(mountPoint);
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mountPoint.string()};

  // 4000 bytes: the file's last page has 96 bytes free once everything else is full.
  const std::string means = (mountPoint / "means.csv").string();
  const std::string before = std::string(3999, 'a') + "\n";
  WriteFile(means, before);
  Fill(mountPoint / "filler");

  const std::string row = std::string(299, 'r') + "\n";
  const std::string error = AppendWhole(means, OutputKind::Means, row);
  EXPECT_FALSE(error.empty());
  EXPECT_NE(error.find("means file " + means), std::string::npos) << error;
  const std::string after = ReadFile(means);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_TRUE(after == before);

  // A rewrite that finds no room leaves the old file and no temporary one.
  const std::string choices = (mountPoint / "choices.csv").string();
  const std::string oldChoices = std::string(4000, 'c');
  {
    fs::remove(mountPoint / "filler");
    WriteFile(choices, oldChoices);
    Fill(mountPoint / "filler");
  }
  EXPECT_NE(RewriteAtomically(choices, OutputKind::Selection, std::string(8192, 'n')), "");
  EXPECT_TRUE(ReadFile(choices) == oldChoices);
  EXPECT_EQ(std::distance(fs::directory_iterator(mountPoint), fs::directory_iterator()), 3);

  fs::remove(mountPoint / "filler");
  EXPECT_EQ(AppendWhole(means, OutputKind::Means, row), "");
  EXPECT_TRUE(ReadFile(means) == before + row) << "the retried row lands whole on its own line";
}

// A dangling TENSAVG.$$1 used to be followed, and the work file made wherever it pointed.
TEST(OutputFile, DanglingSymlinkIsNotFollowed) {
  TempDir dir;
  const fs::path work = dir / "TENSAVG.$$1";
  const fs::path target = dir / "elsewhere";
  fs::create_symlink(target, work);

  const std::string error = TouchWorkFile(work.string());
  EXPECT_NE(error.find("work file " + work.string() + ": it is a symbolic link to nothing"),
            std::string::npos)
      << error;
  EXPECT_NE(AppendWhole(work.string(), OutputKind::Means, "r\n"), "");
  EXPECT_FALSE(fs::exists(target));

  // A link to a file that exists is the file.
  WriteFile(target, "kept\n");
  EXPECT_EQ(TouchWorkFile(work.string()), "");
  EXPECT_EQ(ReadFile(target), "kept\n");

  fs::remove(work);
  EXPECT_EQ(TouchWorkFile(work.string()), "");
  EXPECT_TRUE(fs::is_regular_file(work));
  EXPECT_EQ(fs::file_size(work), 0u);
}

TEST(OutputFile, RewriteReplacesTheFileAndKeepsItsPermissions) {
  TempDir dir;
  const std::string path = (dir / "choices.csv").string();
  EXPECT_EQ(RewriteAtomically(path, OutputKind::Selection, "first\n"), "");
  EXPECT_EQ(ReadFile(path), "first\n");

  ::chmod(path.c_str(), 0640);
  EXPECT_EQ(RewriteAtomically(path, OutputKind::Selection, "second\n"), "");
  EXPECT_EQ(ReadFile(path), "second\n");
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);

  // Through a link, the file it points to is replaced and the link stays a link.
  const fs::path link = dir / "link.csv";
  fs::create_symlink(path, link);
  EXPECT_EQ(RewriteAtomically(link.string(), OutputKind::Selection, "third\n"), "");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(path), "third\n");

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names.size(), 2u) << "no temporary file is left behind";
}

void DieBeforeRename(const std::string&) {
  ::_exit(7);
}

TEST(OutputFile, CrashBetweenWriteAndRenameLeavesTheOldFileWhole) {
  TempDir dir;
  const std::string path = (dir / "choices.csv").string();
  const std::string old = "old line 1\nold line 2\n";
  WriteFile(path, old);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RewriteAtomically(path, OutputKind::Selection, std::string(100000, 'n'), DieBeforeRename);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7) << "the child stopped in the hook";
  EXPECT_EQ(ReadFile(path), old);

  // The next rewrite is not hindered by what the crash left.
  EXPECT_EQ(RewriteAtomically(path, OutputKind::Selection, "new\n"), "");
  EXPECT_EQ(ReadFile(path), "new\n");
}

TEST(OutputFile, ShownNameEscapesControlCharacters) {
  struct Case {
    std::string path, shown;
  };
  const std::vector<Case> cases = {
      {"plain/name.csv", "plain/name.csv"},     {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {"\x1b[31mred", "\\x1b[31mred"},          {"del\x7f", "del\\x7f"},
      {"s\xc3\xadtio.csv", "s\xc3\xadtio.csv"},  // UTF-8 letters stay
      {"c1\xc2\x9b", "c1\\xc2\\x9b"},            // a C1 control, CSI
      {"bad\xff\xc3", "bad\\xff\\xc3"},          // not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(ShownName(c.path), c.shown);

  const std::string error = CheckOutputPath("/no/such/folder/\x1b]0;x\x07", OutputKind::Means);
  EXPECT_EQ(error.find('\x1b'), std::string::npos) << error;
  EXPECT_NE(error.find("\\x1b]0;x\\x07"), std::string::npos) << error;
}

}  // namespace
}  // namespace tensavg
