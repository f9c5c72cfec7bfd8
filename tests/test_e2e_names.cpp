// A file name holding control characters reaches the terminal escaped in every
// message that names it, whichever file it is, so a name cannot move the
// cursor, clear the screen or forge a line of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace tensavg::testing {
namespace {

TEST(EscapedNames, EveryMessageThatNamesAFileEscapesIt) {
  TempDir dir;
  const std::string data = (dir / "data.dat").string();
  WriteFile(data, ReadFile(std::filesystem::path(TENSAVG_EXAMPLES) / "collection.dat"));
  // A name that clears the screen and starts a line of its own.
  const std::string raw = "clear\x1b[2J\nError: forged";
  const std::string shown = "clear\\x1b[2J\\nError: forged";
  std::filesystem::create_directory(dir / raw);
  const std::string folder = (dir / raw).string();    // a folder where a file is wanted
  const std::string missing = folder + "/gone/file";  // in a folder that is not there
  const std::string keys = folder + "/keys";          // with a key that does not exist
  WriteFile(keys, "Down \x1b[2J\n");

  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"data file", {"--keys", "x", missing}},
      {"data file in a report", {"--report", missing}},
      {"data file that is a folder", {"--report", folder}},
      {"data file of a named format", {"--report", "--input-format", "k15", folder}},
      {"means file", {"--keys", "x", "--means", missing, data}},
      {"selection file", {"--keys", "x", "--selection", missing, data}},
      {"png", {"--keys", "x", "--png", folder, data}},
      {"text screen", {"--keys", "x", "--text", folder, data}},
      {"keys file", {"--keys-file", missing, data}},
      {"key in a keys file", {"--keys-file", keys, data}},
  };
  for (const Case& c : cases) {
    const RunResult r = RunTensavg(c.args, dir.path());
    EXPECT_NE(r.status, 0) << c.what;
    EXPECT_NE(r.err.find(shown), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << c.what << ": " << r.err;  // nor a key
    EXPECT_EQ(r.err.find("\nError: forged"), std::string::npos) << c.what << ": " << r.err;
  }
}

}  // namespace
}  // namespace tensavg::testing
