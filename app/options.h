// The command line: options first, then the data file name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stats/bootstrap.h"
#include "tensor/types.h"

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

  // The field's statistics (--normalise, --stats, --samples, --bootstrap,
  // --bootstrap-kind, --seed), parsed together by ParseStatsOption.
  Normalisation normalise = Normalisation::K1;
  bool stats = false;            // statistics columns in --report and --means rows
  bool samples = false;          // the per-sample table instead of a display
  std::optional<int> bootstrap;  // resamples; 0 turns it off; default 1000
  BootstrapKind bootstrapKind = BootstrapKind::Simple;
  std::uint64_t seed = 1;
  bool bootstrapOptionGiven = false;  // any of --bootstrap, --bootstrap-kind, --seed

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
