// The command line: options and the data file name, in any order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/site_figure.h"
#include "figure/figure_format.h"
#include "formats/neutral_form.h"
#include "platform/text/text_decoder.h"
#include "stats/bootstrap.h"
#include "tensor/types.h"

namespace tensavg {

enum class ReportFormat;

struct Options {
  bool help = false;
  bool version = false;
  // The words that are not options, joined by one blank; empty when no name
  // was given (or only blanks).
  std::string dataFile;

  // Headless: scripted keys on the off-screen display.
  std::optional<std::vector<std::string>> keys;  // already translated
  std::string keysFile;  // where the keys were read from; "-" for standard input
  std::string pngPath;
  std::string textPath;

  bool report = false;
  bool jsonFormat = false;
  bool magicFormat = false;  // --samples as a MagIC specimens table
  bool formatGiven = false;
  std::string meansPath;
  int scale = 0;                                 // 0: the largest that fits
  TextEncoding encoding = TextEncoding::Detect;  // of the names in the data file

  // Keeping the operator's work.
  std::string selectionPath;  // the saved choices of samples; empty: none kept
  bool verbose = false;       // headless: one line on standard error per G
  bool strict = false;        // doubtful records in the data file end the run with status 1

  // The field's statistics (--normalise, --stats, --samples, --bootstrap,
  // --bootstrap-kind, --seed), parsed together by ParseStatsOption.
  Normalisation normalise = Normalisation::K1;
  bool stats = false;            // statistics columns in --report and --means rows
  bool samples = false;          // the per-sample table instead of a display
  std::optional<int> bootstrap;  // resamples; 0 turns it off; default 1000
  BootstrapKind bootstrapKind = BootstrapKind::Simple;
  std::uint64_t seed = 1;
  bool bootstrapOptionGiven = false;  // any of --bootstrap, --bootstrap-kind, --seed

  // Reading the field's formats (--input-format, --coordinates,
  // --site-pattern, --samples-table) and writing a collection file (--convert).
  InputFormat inputFormat = InputFormat::Unknown;  // Unknown: from the content
  CoordSystem coordinates = CoordSystem::Geographic;
  std::string sitePattern;
  std::string samplesTable;
  bool convert = false;

  // Figures (--figure, --figures, --site, --figure-format, --ellipses,
  // --figure-layout, --grid, --curves) and the live view (--wide).
  std::string figurePath;  // one site's figure
  std::string figuresDir;  // every site's figure, in this folder
  int site = 0;            // the site of --figure; 0: the one on screen at the end
  std::optional<FigureFormat> figureFormat;
  FigureSettings figure;
  bool ellipsesGiven = false;
  bool layoutGiven = false;
  bool wide = false;  // the statistics panel beside the screen

  bool Figures() const { return !figurePath.empty() || !figuresDir.empty(); }
  bool Headless() const {
    return keys.has_value() || !pngPath.empty() || !textPath.empty() || Figures();
  }
};

// One option of the command line. The table of them drives the parser, the
// --help text and the man page check, so an option is added in one place.
struct OptionEntry {
  const char* name;       // the long form, "--keys"
  const char* shortName;  // "-h", or nullptr
  const char* valueName;  // shown in --help ("FILE"); nullptr for an option without a value
  const char* help;       // --help text; '\n' starts a continuation line
  // Stores the value (empty for an option without one) in the options;
  // returns the error message, empty when the value is good.
  std::string (*apply)(Options& options, const std::string& value);
};

std::span<const OptionEntry> OptionTable();

struct ParsedCommandLine {
  Options options;
  std::string error;  // non-empty: report it and exit with status 2
};

// Reads the arguments after the program name. With --keys-file the keys are
// read here, from the file or from standard input ("-").
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText();
std::string HelpText();

}  // namespace tensavg
