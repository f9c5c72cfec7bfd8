// The command line read into Options: the forms of options and names, the
// errors, the keys file, and the man page listing every option.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "app/options.h"
#include "platform/keys.h"
#include "test_support.h"

namespace tensavg::testing {
namespace {

using Args = std::vector<std::string>;

// What a successful parse should give. `keys` is optional because an option that was not given (no
// value) differs from one given with an empty list.
struct Expected {
  std::string dataFile;
  std::optional<std::vector<std::string>> keys;
  std::string pngPath;
  bool report = false;
  bool help = false;
};

// Splits at white space and translates each word. Each token must be one KeyFromToken knows, since
// its result is dereferenced without a check; an empty string gives an empty list.
std::vector<std::string> Keys(const std::string& tokens) {
  std::vector<std::string> keys;
  std::istringstream in(tokens);
  for (std::string t; in >> t;) keys.push_back(*KeyFromToken(t));
  return keys;
}

TEST(Options, FormsOfOptionsAndNames) {
  struct Case {
    Args args;
    Expected want;
  };
  const std::optional<std::vector<std::string>> none;
  // Words that are not options are joined with one blank into a single file name, so unquoted
  // names with blanks work: "my" and "data.dat" give "my data.dat" even with an option between
  // them. Leading blanks of the joined name go, inner ones stay. An inline value starts after the
  // first "=", a repeated option keeps its last value, and after the first "--" every word belongs
  // to the name, a second "--" included.
  const Case cases[] = {
      {{"x.dat", "--keys", "Down Up"}, {"x.dat", Keys("Down Up"), "", false, false}},
      {{"my", "--png", "p.png", "data.dat"}, {"my data.dat", none, "p.png", false, false}},
      {{"--png=a=b.png", "x"}, {"x", none, "a=b.png", false, false}},
      // An empty inline value is a value: the next word stays the name.
      {{"--keys=", "x"}, {"x", Keys(""), "", false, false}},
      {{"--keys", "", "x"}, {"x", Keys(""), "", false, false}},
      // The word after an option that takes a value is its value, whatever it looks like.
      {{"--png", "-h", "x"}, {"x", none, "-h", false, false}},
      {{"--keys", "Up", "x", "--keys", "End"}, {"x", Keys("End"), "", false, false}},
      {{"--", "--report", "-h", "x"}, {"--report -h x", none, "", false, false}},
      {{"x", "--", "--", "y"}, {"x -- y", none, "", false, false}},
      {{"   ", "a", " b"}, {"a  b", none, "", false, false}},
      {{"-", "--report"}, {"-", none, "", true, false}},
      {{"-h"}, {"", none, "", false, true}},
      {{"x.dat", "--help"}, {"x.dat", none, "", false, true}},
  };
  for (const Case& c : cases) {
    const std::string label = ::testing::PrintToString(c.args);
    const ParsedCommandLine p = ParseCommandLine(c.args);
    // Fatal, as the options mean nothing to compare once the parse has failed.
    ASSERT_EQ(p.error, "") << label;
    EXPECT_EQ(p.options.dataFile, c.want.dataFile) << label;
    EXPECT_EQ(p.options.keys, c.want.keys) << label;
    EXPECT_EQ(p.options.pngPath, c.want.pngPath) << label;
    EXPECT_EQ(p.options.report, c.want.report) << label;
    EXPECT_EQ(p.options.help, c.want.help) << label;
  }
}

// The expected text is only the beginning of the message, so a message may go on with further
// advice without breaking the test.
TEST(Options, ErrorsNameTheOptionAndTheProblem) {
  struct Case {
    Args args;
    std::string error;
  };
  // An absent value and an empty one are different errors: "--png" at the end needs a value, while
  // "--png=" has one that is no file name. In "--keys --report" the second word is taken as the
  // value and then fails as a key, just as -1 reaches the range check of --scale. The last three
  // cases join options that are valid singly but not together.
  const Case cases[] = {
      {{"--bogus", "x"}, "unknown option --bogus"},
      {{"x", "--bogus=1"}, "unknown option --bogus"},
      {{"-q", "x"}, "unknown option -q"},
      {{"x", "--png"}, "option --png needs a value"},
      {{"--keys"}, "option --keys needs a value"},
      {{"--report=yes", "x"}, "option --report takes no value"},
      {{"-h=1"}, "option -h takes no value"},
      {{"--png=", "x"}, "--png needs a file name"},
      {{"--keys", "--report", "x"}, "unknown key in --keys: --report"},
      {{"--scale", "-1", "x"}, "--scale must be a whole number from 1 to 16, not -1"},
      {{"--format", "json", "x"}, "--format applies only to --report"},
      {{"--keys", "Up", "--keys-file", "k", "x"},
       "--keys and --keys-file cannot be given together"},
      {{"--report", "--keys-file", "k", "x"}, "--report runs without a display"},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine p = ParseCommandLine(c.args);
    EXPECT_EQ(p.error.substr(0, c.error.size()), c.error) << ::testing::PrintToString(c.args);
  }
}

TEST(Options, KeysFileHoldsAnyNumberOfKeysALine) {
  TempDir dir;
  // Blank lines, leading blanks, tabs and the CR of a CRLF ending all merely separate keys.
  WriteFile(dir / "keys.txt", "Up Down\n\n  Enter\tEsc\r\nF1\n");
  WriteFile(dir / "bad.txt", "Up\nDown Sideways\n");
  const ParsedCommandLine p = ParseCommandLine({"--keys-file", (dir / "keys.txt").string(), "x"});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.keys, Keys("Up Down Enter Esc F1"));

  const std::string bad = (dir / "bad.txt").string();
  // Lines are counted from 1, and the message names the offending word, not the valid "Down"
  // before it.
  EXPECT_EQ(ParseCommandLine({"--keys-file", bad, "x"}).error,
            "unknown key in --keys-file " + bad + ", line 2: Sideways");
  // The empty name makes the path the directory itself, which must be refused like a missing file.
  for (const std::string name : {"missing.txt", ""}) {
    const std::string error = ParseCommandLine({"--keys-file", (dir / name).string(), "x"}).error;
    // rfind from position 0 can match only at the start, so this tests the prefix; the reason
    // after the colon is left open.
    EXPECT_EQ(error.rfind("cannot read the keys file " + (dir / name).string() + ": ", 0), 0u)
        << error;
  }
}

// Each search starts where the previous entry was found, so an entry that stands earlier in the
// help than its place in the table is not found.
TEST(Options, HelpListsEveryOptionOnceInTheTableOrder) {
  const std::string help = HelpText();
  std::size_t at = 0;
  for (const OptionEntry& option : OptionTable()) {
    // Two blanks, the short name if there is one, the name, then one blank before a value name or
    // two before the description: "  -h, --help  " for a flag with both names. The closing blank
    // keeps --keys from matching --keys-file.
    const std::string entry = std::string("  ") +
                              (option.shortName ? std::string(option.shortName) + ", " : "") +
                              option.name + (option.valueName ? " " : "  ");
    const auto found = help.find("\n" + entry, at);
    ASSERT_NE(found, std::string::npos) << option.name;
    // Steps past the line break, so the next search cannot match this entry again.
    at = found + 1;
  }
}

// The man page is written by hand: each option of the table must have its
// entry in the OPTIONS section, the line after a .TP naming it in bold.
TEST(Options, ManPageDescribesEveryOption) {
  const std::string page = ReadFile(TENSAVG_MAN_PAGE);
  ASSERT_FALSE(page.empty()) << TENSAVG_MAN_PAGE;
  std::vector<std::string> entryWords;
  std::istringstream lines(page);
  bool inOptions = false;
  bool afterTp = false;
  for (std::string line; std::getline(lines, line);) {
    // Every section heading sets the flag anew, so entries of other sections do not count.
    if (line.starts_with(".SH")) inOptions = line == ".SH OPTIONS";
    // The prefix also admits macros such as .BR and .BI, whose words are collected in the same
    // way.
    if (inOptions && afterTp && line.starts_with(".B")) {
      std::istringstream words(line);
      for (std::string w; words >> w;) entryWords.push_back(w);
    }
    // Set last, so that on the next turn it tells whether the previous line was .TP; set earlier,
    // it would describe the current line.
    afterTp = line == ".TP";
  }
  // The page writes each hyphen as a backslash and a hyphen, so --keys-file is sought as
  // \-\-keys\-file.
  auto roff = [](const std::string& s) {
    std::string out;
    for (char c : s) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
  };
  // Whole words are compared: an entry for --keys-file does not pass for --keys, and a name with
  // punctuation attached does not count.
  auto listed = [&](const char* name) {
    return std::find(entryWords.begin(), entryWords.end(), roff(name)) != entryWords.end();
  };
  for (const OptionEntry& option : OptionTable()) {
    EXPECT_TRUE(listed(option.name)) << option.name;
    // The short name is a null pointer for options without one.
    if (option.shortName) {
      EXPECT_TRUE(listed(option.shortName)) << option.shortName;
    }
  }
}

}  // namespace
}  // namespace tensavg::testing
