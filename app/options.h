// The command line: options first, then the data file name.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tensavg {

enum class ReportFormat;

struct Options {
  bool help = false;
  bool version = false;
  // Everything after the options, words joined by one blank; empty when no
  // name was given (or only blanks).
  std::string dataFile;

  // Headless: scripted keys on the off-screen display.
  std::optional<std::vector<std::string>> keys;  // already translated
  std::string pngPath;
  std::string textPath;

  bool report = false;
  bool jsonFormat = false;
  bool formatGiven = false;
  std::string meansPath;
  int scale = 0;  // 0: the largest that fits

  // Keeping the operator's work.
  std::string selectionPath;  // the saved choices of samples; empty: none kept
  bool verbose = false;       // headless: one line on standard error per G

  bool Headless() const { return keys.has_value() || !pngPath.empty() || !textPath.empty(); }
};

struct ParsedCommandLine {
  Options options;
  std::string error;  // non-empty: report it and exit with status 2
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText();
std::string HelpText();

}  // namespace tensavg
