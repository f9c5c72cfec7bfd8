// The program under a small address space, a small stack and a narrow CPU
// affinity mask: it runs, and its outputs are those of an unrestricted run.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace tensavg::testing {
namespace {

// Runs the binary in `dir` inside `bash -c`, after the shell command `limits`
// (such as "ulimit -v 65536"), and returns its status and standard output.
RunResult RunUnder(const std::string& limits, const std::vector<std::string>& args,
                   const TempDir& dir) {
  std::string cmd = "cd " + ShellQuote(dir.path().string()) + " && bash -c " +
                    ShellQuote(limits + " && exec \"$0\" \"$@\"") + " " +
                    ShellQuote(TENSAVG_BINARY);
  for (const auto& a : args) cmd += " " + ShellQuote(a);
  cmd += " </dev/null 2>/dev/null";
  RunResult r;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 65536> buf;
  for (std::size_t n; (n = fread(buf.data(), 1, buf.size(), pipe)) > 0;)
    r.out.append(buf.data(), n);
  const int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

bool HaveTaskset() {
  return std::system("taskset -c 0 true >/dev/null 2>&1") == 0;
}

// Under `ulimit -v` one worker per core, each with the default 8 MB stack,
// used up the address space; under `ulimit -s 256` main's frame alone was too
// large. The collection is as large as the ones the program is timed on.
TEST(Limits, SameOutputsUnderSmallAddressSpaceStackAndOneCore) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer cannot run under a memory limit";
#endif
  TempDir dir;
  const std::string data = (dir / "big.dat").string();
  const std::string gen = ShellQuote(TENSAVG_GENERATOR) +
                          " --sites 960 --samples 200 --seed 1 --out " + ShellQuote(data);
  ASSERT_EQ(std::system(gen.c_str()), 0) << gen;
  const std::vector<std::string> report = {"--report", data};
  const std::vector<std::string> screen = {"--keys", "End Left Home", "--text", "screen.txt", data};
  // The text screen the run left, read and removed.
  const auto screenOf = [&](const RunResult& r) {
    std::string text = ReadFile(dir / "screen.txt");
    std::filesystem::remove(dir / "screen.txt");
    return r.status == 0 ? text : std::string();
  };
  const RunResult freeReport = RunUnder("true", report, dir);
  const std::string freeScreen = screenOf(RunUnder("true", screen, dir));
  ASSERT_EQ(freeReport.status, 0);
  ASSERT_FALSE(freeReport.out.empty());
  ASSERT_FALSE(freeScreen.empty());

  std::vector<std::string> limits = {"ulimit -v 65536", "ulimit -s 256",
                                     "ulimit -v 65536 && ulimit -s 256"};
  // One worker, two workers and, above, one per core: the same outputs.
  if (HaveTaskset()) {
    limits.push_back("taskset -p -c 0 $$ >/dev/null && ulimit -v 65536");
    limits.push_back("taskset -p -c 0-1 $$ >/dev/null && ulimit -v 65536 && ulimit -s 256");
  }
  for (const std::string& l : limits) {
    const RunResult r = RunUnder(l, report, dir);
    EXPECT_EQ(r.status, 0) << l;
    EXPECT_EQ(r.out, freeReport.out) << l;
    EXPECT_EQ(screenOf(RunUnder(l, screen, dir)), freeScreen) << l;
  }
  EXPECT_EQ(RunUnder("ulimit -s 256", {"--version"}, dir).status, 0);
}

}  // namespace
}  // namespace tensavg::testing
