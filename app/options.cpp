/*
 * Turns the words of the command line into an Options value or one error text. A single table
 * holds each option's name, its help text and a function that stores its value. ParseCommandLine
 * splits the name=value forms, lets CLI11 sort the words into options and the data file's name,
 * runs the stored functions in table order, checks which options go together and last reads a keys
 * file. Refusals travel as strings, an empty one meaning success, and parsing ends at the first.
 * HelpText prints from the same table.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "figure/figure.h"
#include "formats/readers.h"
#include "platform/keys.h"
#include "platform/output_file.h"

namespace tensavg {
namespace {

// Splits at any run of white space, so a text of blanks gives an empty list and not one empty
// word.
std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool IsBlank(std::string_view s) {
  return s.find_first_not_of(" \t") == std::string_view::npos;
}

// Reads a number only when it takes up the whole value. from_chars stops at the first character
// that does not fit, so 12x ends at the x and is refused, as are a leading blank, a plus sign, an
// empty value and a number too large for the type. A minus sign is refused for an unsigned type.
template <typename Number>
bool ReadWhole(const std::string& value, Number& n) {
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  return ec == std::errc{} && end == value.data() + value.size() && !value.empty();
}

// The options of the field's statistics. Returns false when `arg` is not one
// of them; otherwise sets `error` when the value is refused.
bool ParseStatsOption(const std::string& arg, const std::string& value, Options& o,
                      std::string& error) {
  if (arg == "--stats") {
    o.stats = true;
  } else if (arg == "--samples") {
    o.samples = true;
  } else if (arg == "--normalise") {
    // A refused value still falls through to the assignment below, here as K1. That does no harm,
    // as the error ends the parsing and main leaves before it uses the options.
    if (value != "k1" && value != "trace") error = "--normalise must be k1 or trace, not " + value;
    o.normalise = value == "trace" ? Normalisation::Trace : Normalisation::K1;
  } else if (arg == "--bootstrap") {
    int n = 0;
    // Both ends are allowed. 0 is a value of its own that turns the bootstrap off, unlike an
    // option that was not given, which later counts as 1000.
    if (!ReadWhole(value, n) || n < 0 || n > 1000000) {
      error = "--bootstrap must be a whole number from 0 to 1000000, not " + value;
    }
    o.bootstrap = n;
    // Kind and seed have defaults that look like given values, so this flag is what lets
    // CheckStatsOptions see that one of the three options was on the line.
    o.bootstrapOptionGiven = true;
  } else if (arg == "--bootstrap-kind") {
    if (value != "simple" && value != "parametric") {
      error = "--bootstrap-kind must be simple or parametric, not " + value;
    }
    o.bootstrapKind = value == "parametric" ? BootstrapKind::Parametric : BootstrapKind::Simple;
    o.bootstrapOptionGiven = true;
  } else if (arg == "--seed") {
    // The unsigned 64-bit type sets the range: 18446744073709551615 is taken, one more overflows
    // and -1 is refused for its sign.
    std::uint64_t n = 0;
    if (!ReadWhole(value, n))
      error = "--seed must be a whole number from 0 to 2^64 - 1, not " + value;
    o.seed = n;
    o.bootstrapOptionGiven = true;
  } else {
    return false;
  }
  return true;
}

// The checks that involve the statistics options; empty when they fit.
std::string CheckStatsOptions(const Options& o) {
  // Checks --samples first, then --stats, then the bootstrap options, and returns the first
  // problem found. The list here has to match the names in the message.
  if (o.samples && (o.report || o.keys || !o.pngPath.empty() || !o.textPath.empty() ||
                    !o.keysFile.empty() || !o.meansPath.empty() || o.scale != 0)) {
    return "--samples runs without a display; it takes no --report, --keys, --keys-file, --png, "
           "--text, --means or --scale";
  }
  if (o.samples && o.stats) return "--stats applies to --report and --means, not --samples";
  if (o.stats && !o.report && o.meansPath.empty()) {
    return "--stats applies only to --report and --means";
  }
  // The bootstrap has three users: the statistics, the ellipses of that kind and the wide view.
  // Its options are refused when none of them is on.
  const bool bootstrapEllipses = o.figure.ellipses == EllipseKind::Bootstrap;
  if (o.bootstrapOptionGiven && !o.stats && !bootstrapEllipses && !o.wide) {
    return "--bootstrap, --bootstrap-kind and --seed apply only with --stats, --ellipses "
           "bootstrap or --wide";
  }
  // An unset option does not compare equal to 0, so this catches an explicit --bootstrap 0 and
  // lets the default through.
  if (bootstrapEllipses && o.bootstrap == 0) {
    return "--ellipses bootstrap needs the bootstrap, which --bootstrap 0 turns off";
  }
  return {};
}

// A file name given to an option cannot be empty.
std::string SetPath(std::string& path, const std::string& value, const char* message) {
  // The text to return is the caller's, so each option names itself in its own message; the path
  // is left as it was when the value is empty.
  if (value.empty()) return message;
  path = value;
  return {};
}

using Value = const std::string&;

// Every option of the command line, in the order --help lists them. The
// parser, --help and the man page check all read this table: an option is
// added with one entry here (and its paragraph in dist/tensavg.1).
constexpr std::array kOptions{
    OptionEntry{"--keys", nullptr, "\"K1 K2 ...\"",
               "run headless with these keys, one per pass, then end\n"
               "(Home End Left Right PgUp PgDn Up Down Enter Esc Tab\n"
               "Space F1..F12, or one printable character)",
               [](Options& o, Value value) -> std::string {
                 // The keys are gathered apart and moved over once all are known, so a bad token
                 // leaves o.keys unset. An empty value sets an empty list, which still counts as
                 // --keys given.
                 std::vector<std::string> keys;
                 for (const auto& token : SplitWords(value)) {
                   auto key = KeyFromToken(token);
                   if (!key) return "unknown key in --keys: " + token;
                   keys.push_back(*key);
                 }
                 o.keys = std::move(keys);
                 return {};
               }},
    OptionEntry{"--keys-file", nullptr, "FILE",
               "as --keys, the keys read from FILE (one or more a line;\n"
               "'-' reads them from standard input)",
               [](Options& o, Value value) {
                 // Just the name is kept here. ParseCommandLine reads the file at its end, once
                 // the other options are known to fit.
                 return SetPath(o.keysFile, value,
                                "--keys-file needs a file name ('-' for standard input)");
               }},
    OptionEntry{"--png", nullptr, "FILE", "headless: write the final screen as a PNG",
               [](Options& o, Value value) {
                 return SetPath(o.pngPath, value, "--png needs a file name");
               }},
    OptionEntry{"--text", nullptr, "FILE", "headless: write the final 30 text rows",
               [](Options& o, Value value) {
                 return SetPath(o.textPath, value, "--text needs a file name");
               }},
    OptionEntry{"--report", nullptr, nullptr, "write every site's mean to standard output",
               [](Options& o, Value) -> std::string {
                 o.report = true;
                 return {};
               }},
    OptionEntry{"--format", nullptr, "csv|json|magic",
               "format of --report and --samples (default csv); magic:\n"
               "--samples as a MagIC 3 specimens table",
               [](Options& o, Value value) -> std::string {
                 if (value != "csv" && value != "json" && value != "magic") {
                   return "--format must be csv, json or magic, not " + value;
                 }
                 // Both flags come from the one value, and csv is the case where both are false.
                 // formatGiven tells a written csv from the default, which CheckCombinations needs
                 // to refuse --format without a mode that uses it.
                 o.jsonFormat = value == "json";
                 o.magicFormat = value == "magic";
                 o.formatGiven = true;
                 return {};
               }},
    OptionEntry{"--means", nullptr, "FILE", "the G key also appends the current mean to FILE (CSV)",
               [](Options& o, Value value) {
                 return SetPath(o.meansPath, value, "--means needs a file name");
               }},
    OptionEntry{"--selection", nullptr, "FILE",
               "keep the choice of samples in FILE (CSV) across sessions;\n"
               "--report follows it too",
               [](Options& o, Value value) {
                 return SetPath(o.selectionPath, value, "--selection needs a file name");
               }},
    OptionEntry{"--verbose", nullptr, nullptr, "headless: one line on standard error for every G",
               [](Options& o, Value) -> std::string {
                 o.verbose = true;
                 return {};
               }},
    OptionEntry{"--strict", nullptr, nullptr,
               "end with status 1, before anything is shown, when the data\n"
               "file has records of unknown types, missing or extra fields,\n"
               "values that are not numbers, or no records",
               [](Options& o, Value) -> std::string {
                 o.strict = true;
                 return {};
               }},
    OptionEntry{"--input-format", nullptr, "collection|magic|asc|k15|s",
               "read DATAFILE as this format (default: recognised from\n"
               "its content)",
               [](Options& o, Value value) -> std::string {
                 // The parser gives no value for a name it does not know, and the default,
                 // recognition from the content, then stays in place behind the error.
                 const auto format = ParseInputFormat(value);
                 if (!format) {
                   return "--input-format must be collection, magic, asc, k15 or s, not " + value;
                 }
                 o.inputFormat = *format;
                 return {};
               }},
    OptionEntry{"--coordinates", nullptr, "specimen|geographic|tilt",
               "the system the field's formats are read in (default\n"
               "geographic)",
               [](Options& o, Value value) -> std::string {
                 if (value == "specimen") {
                   o.coordinates = CoordSystem::Specimen;
                 } else if (value == "geographic") {
                   o.coordinates = CoordSystem::Geographic;
                 } else if (value == "tilt") {
                   o.coordinates = CoordSystem::Tilt;
                 } else {
                   return "--coordinates must be specimen, geographic or tilt, not " + value;
                 }
                 return {};
               }},
    OptionEntry{"--site-pattern", nullptr, "REGEX",
               "name each specimen's site by the first group of REGEX\n"
               "(ECMAScript) found in its name",
               [](Options& o, Value value) {
                 // The expression is not tried here; a bad one is refused when the data file is
                 // opened.
                 return SetPath(o.sitePattern, value, "--site-pattern needs an expression");
               }},
    OptionEntry{"--samples-table", nullptr, "FILE",
               "MagIC: the samples table (default samples.txt beside\n"
               "the specimens table)",
               [](Options& o, Value value) {
                 return SetPath(o.samplesTable, value, "--samples-table needs a file name");
               }},
    OptionEntry{"--convert", nullptr, nullptr,
               "write DATAFILE as a collection file to standard output",
               [](Options& o, Value) -> std::string {
                 o.convert = true;
                 return {};
               }},
    OptionEntry{"--scale", nullptr, "N", "window magnification (default: the largest that fits)",
               [](Options& o, Value value) -> std::string {
                 int n = 0;
                 const char* last = value.data() + value.size();
                 // Follows the same rule as ReadWhole: the number has to reach the end of the
                 // value. The range starts at 1 because a scale of 0 stands for an option that was
                 // not given, and CheckCombinations tests for it that way.
                 const auto [end, ec] = std::from_chars(value.data(), last, n);
                 if (ec != std::errc{} || end != last || n < 1 || n > 16) {
                   return "--scale must be a whole number from 1 to 16, not " + value;
                 }
                 o.scale = n;
                 return {};
               }},
    OptionEntry{"--normalise", nullptr, "k1|trace",
               "how each sample's tensor is scaled before the mean, in every\n"
               "mode: k1 divides by its maximum value K1 (default), trace by\n"
               "its trace K1 + K2 + K3, as the field's reference software does",
               [](Options& o, Value value) {
                 // The statistics options all pass their own name on, which picks the branch in
                 // ParseStatsOption. Its result can be dropped, as it is false just for a name it
                 // does not know.
                 std::string error;
                 ParseStatsOption("--normalise", value, o, error);
                 return error;
               }},
    OptionEntry{"--stats", nullptr, nullptr,
               "--report and --means rows also give the shape parameters\n"
               "(k1/k2, k2/k3, k1/k3, Pj, T, U, Q, E), Hext's statistics\n"
               "and 95 % bootstrap ellipses and bounds (see the README)",
               [](Options& o, Value value) {
                 // The value of a flag is empty, since ParseCommandLine gives CLI11 no string to
                 // fill for it.
                 std::string error;
                 ParseStatsOption("--stats", value, o, error);
                 return error;
               }},
    OptionEntry{"--samples", nullptr, nullptr,
               "write one row per sample of every site to standard\n"
               "output (CSV, or JSON with --format json)",
               [](Options& o, Value value) {
                 std::string error;
                 ParseStatsOption("--samples", value, o, error);
                 return error;
               }},
    OptionEntry{"--bootstrap", nullptr, "N",
               "resamples of the bootstrap with --stats (default 1000;\n"
               "0 turns it off)",
               [](Options& o, Value value) {
                 std::string error;
                 ParseStatsOption("--bootstrap", value, o, error);
                 return error;
               }},
    OptionEntry{"--bootstrap-kind", nullptr, "simple|parametric",
               "resample the samples (default) or add Hext's noise",
               [](Options& o, Value value) {
                 std::string error;
                 ParseStatsOption("--bootstrap-kind", value, o, error);
                 return error;
               }},
    OptionEntry{"--seed", nullptr, "S",
               "seed of the bootstrap (default 1); each site has its own\n"
               "stream, so its numbers are the same in every output",
               [](Options& o, Value value) {
                 std::string error;
                 ParseStatsOption("--seed", value, o, error);
                 return error;
               }},
    OptionEntry{"--figure", nullptr, "FILE",
               "headless: write a site's figure for a paper to FILE (.svg,\n"
               ".pdf or .png): the site on screen at the end of --keys,\n"
               "or the one --site names",
               [](Options& o, Value value) {
                 return SetPath(o.figurePath, value, "--figure needs a file name");
               }},
    OptionEntry{"--site", nullptr, "N",
               "the site of --figure, by its position in the file (the\n"
               "report's site column)",
               [](Options& o, Value value) -> std::string {
                 // The number goes straight into o.site, where 0 means not given, hence the lower
                 // limit of 1. The upper limit is the number of sites in the file, so
                 // WriteRunFigures checks it once the file is open.
                 if (!ReadWhole(value, o.site) || o.site < 1) {
                   return "--site must be a whole number from 1 up, not " + value;
                 }
                 return {};
               }},
    OptionEntry{"--figures", nullptr, "DIR",
               "write every site's figure into DIR (made when missing),\n"
               "named site-NNN-<number or name>.<format>",
               [](Options& o, Value value) {
                 return SetPath(o.figuresDir, value, "--figures needs a folder name");
               }},
    OptionEntry{"--figure-format", nullptr, "svg|pdf|png",
               "format of --figures (default svg),\n"
               "and of a --figure file whose name does not say",
               [](Options& o, Value value) -> std::string {
                 // An unknown name leaves the optional empty, which is the test for the error
                 // below. When it is set, it also shows that the option was given.
                 o.figureFormat = ParseFigureFormat(value);
                 if (!o.figureFormat)
                   return "--figure-format must be svg, pdf or png, not " + value;
                 return {};
               }},
    OptionEntry{"--ellipses", nullptr, "hext|bootstrap|none",
               "95 % ellipses of the mean axes in\n"
               "figures and --wide (default hext)",
               [](Options& o, Value value) -> std::string {
                 // The default is hext, a value that can also be written out, so ellipsesGiven
                 // below records that the option was on the line.
                 if (value == "hext") {
                   o.figure.ellipses = EllipseKind::Hext;
                 } else if (value == "bootstrap") {
                   o.figure.ellipses = EllipseKind::Bootstrap;
                 } else if (value == "none") {
                   o.figure.ellipses = EllipseKind::None;
                 } else {
                   return "--ellipses must be hext, bootstrap or none, not " + value;
                 }
                 o.ellipsesGiven = true;
                 return {};
               }},
    OptionEntry{"--figure-layout", nullptr, "full|net",
               "the net, Pj-T and Flinn diagrams, 17 cm\n"
               "wide (default full), or the net alone, 8 cm",
               [](Options& o, Value value) -> std::string {
                 if (value != "full" && value != "net") {
                   return "--figure-layout must be full or net, not " + value;
                 }
                 // Past the test above, anything but net is full. layoutGiven is needed because
                 // full is the default too.
                 o.figure.layout =
                     value == "net" ? FigureLayout::kNetOnly : FigureLayout::kNetAndDiagrams;
                 o.layoutGiven = true;
                 return {};
               }},
    OptionEntry{"--grid", nullptr, nullptr, "figures: a 10-degree grid on the net instead of ticks",
               [](Options& o, Value) -> std::string {
                 // No separate flag is needed here: the grid is off by default, so true means that
                 // the option was given.
                 o.figure.grid = true;
                 return {};
               }},
    OptionEntry{"--curves", nullptr, nullptr,
               "figures and --wide: the screen's cone and band as well",
               [](Options& o, Value) -> std::string {
                 o.figure.curves = true;
                 return {};
               }},
    OptionEntry{"--wide", nullptr, nullptr,
               "the site's statistics, a Pj-T diagram and a net of the\n"
               "mean's ellipses beside the screen (window, --png)",
               [](Options& o, Value) -> std::string {
                 o.wide = true;
                 return {};
               }},
    OptionEntry{"--encoding", nullptr, "NAME",
               "the encoding of the names in the data file: utf-8, latin1,\n"
               "cp1252, cp850 or cp437 (default: UTF-8 where a name is\n"
               "valid UTF-8, else latin1)",
               [](Options& o, Value value) -> std::string {
                 // Two refusals are kept apart: a name that is not in the list, and a listed
                 // encoding that this system has no converter for.
                 const std::optional<TextEncoding> encoding = EncodingNamed(value);
                 if (!encoding) {
                   return "--encoding must be one of " + std::string(EncodingNames()) + ", not " +
                          value;
                 }
                 // The decoder is made just to ask whether it works, so a missing converter shows
                 // up as an error of the command line and not while the file is read.
                 if (!TextDecoder(*encoding).Available()) {
                   return "--encoding " + value + ": this system cannot convert from it";
                 }
                 o.encoding = *encoding;
                 return {};
               }},
    OptionEntry{"--help", "-h", nullptr, "show this help",
               [](Options& o, Value) -> std::string {
                 // The text is printed by main after the whole line is parsed, so an error in
                 // another option is reported instead of the help.
                 o.help = true;
                 return {};
               }},
    OptionEntry{"--version", nullptr, nullptr, "show the version",
               [](Options& o, Value) -> std::string {
                 o.version = true;
                 return {};
               }},
};

// Looks for the exact name; a shortened form such as --rep is not found. The result points into
// the static table and stays valid for the whole run, or is null for an unknown name.
const OptionEntry* FindOption(std::string_view name) {
  for (const OptionEntry& option : kOptions) {
    // Most entries have no short name, and a null pointer must not be compared with the text, so
    // it is tested first.
    if (name == option.name || (option.shortName && name == option.shortName)) return &option;
  }
  return nullptr;
}

// CLI11 reads `--png=` (an empty value) as `--png` and takes the next word
// for its value, and it takes `--report=no` as a way to turn a flag off. So
// the `--name=value` forms of the table's options are split here, a value is
// checked to be there, and the word after an option that takes a value is
// passed on untouched whatever it looks like. Everything after `--` is a word
// of the data file name.
struct SplitArgs {
  // When error is set, args holds just the words before the faulty one and must not be parsed.
  std::vector<std::string> args;
  std::string error;
};

SplitArgs SplitInlineValues(const std::vector<std::string>& args) {
  // For example, --png=a.png becomes the two words --png and a.png, and --png= becomes --png and
  // an empty word, which SetPath then refuses. --report=no ends with an error.
  SplitArgs split;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      // The -- itself is passed on as well, because CLI11 needs it to take the rest as plain
      // words.
      split.args.insert(split.args.end(), args.begin() + static_cast<std::ptrdiff_t>(i),
                        args.end());
      break;
    }
    const auto eq = arg.find('=');
    // Without an equals sign eq is npos, and the name is then the whole word.
    const std::string name = arg.substr(0, eq);
    const OptionEntry* option = arg.starts_with('-') ? FindOption(name) : nullptr;
    if (option == nullptr) {
      // Words of the file name and unknown options go through unsplit; ParseCommandLine names the
      // unknown ones after CLI11 has set them aside.
      split.args.push_back(arg);
    } else if (option->valueName == nullptr) {
      if (eq != std::string::npos) {
        split.error = "option " + name + " takes no value";
        return split;
      }
      split.args.push_back(arg);
    } else if (eq != std::string::npos) {
      split.args.push_back(name);
      // The split is at the first equals sign, so a value may hold more of them:
      // --site-pattern=a=b gives a=b.
      split.args.push_back(arg.substr(eq + 1));
    } else if (i + 1 < args.size()) {
      split.args.push_back(name);
      // Stepping i past the value keeps it from being looked up as an option in the next round.
      split.args.push_back(args[++i]);
    } else {
      split.error = "option " + name + " needs a value";
      return split;
    }
  }
  return split;
}

// CLI11 takes the names of an option as one list with commas, so help becomes -h,--help.
std::string CliNames(const OptionEntry& option) {
  std::string names = option.shortName ? std::string(option.shortName) + "," : std::string();
  return names + option.name;
}

// The keys of a --keys-file: tokens as in --keys, any number a line.
std::string ReadKeyTokens(std::istream& in, const std::string& name,
                          std::vector<std::string>& keys) {
  // Blank lines are counted too, so the number in the message agrees with what an editor shows.
  std::size_t lineNumber = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNumber;
    for (const auto& token : SplitWords(line)) {
      auto key = KeyFromToken(token);
      if (!key) {
        return "unknown key in --keys-file " + ShownName(name) + ", line " +
               std::to_string(lineNumber) + ": " + ShownName(token);
      }
      keys.push_back(*key);
    }
  }
  // The loop ends the same way at the end of the file and at a read error; bad() is set for the
  // second.
  if (in.bad()) return "cannot read the keys file " + ShownName(name) + ": " + std::strerror(errno);
  return {};
}

std::string ReadKeysFile(const std::string& path, std::vector<std::string>& keys) {
  // A file that is really called - can be given as ./- instead.
  if (path == "-") return ReadKeyTokens(std::cin, "(standard input)", keys);
  std::error_code ec;
  // A folder may open like a file and fail just when it is read, so it is refused by name first. A
  // path that cannot be examined counts as no folder here, and opening it then gives the reason.
  if (std::filesystem::is_directory(path, ec)) {
    return "cannot read the keys file " + ShownName(path) + ": it is a folder";
  }
  std::ifstream in(path);
  if (!in) return "cannot read the keys file " + ShownName(path) + ": " + std::strerror(errno);
  return ReadKeyTokens(in, path, keys);
}

// Words joined by one blank, blank words before the first and leading blanks
// removed.
std::string JoinName(const std::vector<std::string>& words) {
  std::string name;
  for (const std::string& word : words) {
    // Blank words are dropped until the name has begun; later ones are kept. The words a, an empty
    // one and b give a and b with two blanks between them.
    if (IsBlank(word) && name.empty()) continue;
    if (!name.empty()) name += ' ';
    name += word;
  }
  // The first word may itself begin with blanks, as a quoted name can. They are cut here, while
  // blanks at the end stay.
  const auto first = name.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : name.substr(first);
}

// The checks that involve the figures and the live view; empty when they fit.
std::string CheckFigureOptions(const Options& o) {
  // These checks look at options of the figures and of the wide view, and the first misfit is
  // returned. Those that serve both, such as --ellipses, are accepted with either.
  if (o.Figures() && (o.report || o.samples)) {
    return "--figure and --figures take no --report or --samples";
  }
  if (o.wide && (o.report || o.samples)) return "--wide takes no --report or --samples";
  // The site is at least 1 when given, so 0 is enough to tell that it was not.
  if (o.site != 0 && o.figurePath.empty()) return "--site applies only to --figure";
  if (o.figureFormat && !o.Figures()) {
    return "--figure-format applies only to --figure and --figures";
  }
  if ((o.layoutGiven || o.figure.grid) && !o.Figures()) {
    return "--figure-layout and --grid apply only to --figure and --figures";
  }
  if ((o.ellipsesGiven || o.figure.curves) && !o.Figures() && !o.wide) {
    return "--ellipses and --curves apply only to --figure, --figures and --wide";
  }
  if (!o.figurePath.empty()) {
    // The format may come from the name's ending or from the option, and one of them has to say
    // it. With both they must agree: a.pdf with --figure-format png is refused, while a name
    // without an ending takes the option's format.
    const auto byName = FigureFormatOf(o.figurePath);
    if (!byName && !o.figureFormat) {
      return "--figure " + o.figurePath +
             ": name a .svg, .pdf or .png file, or give --figure-format";
    }
    if (byName && o.figureFormat && *byName != *o.figureFormat) {
      return "--figure " + o.figurePath + " and --figure-format name different formats";
    }
  }
  return {};
}

// Returns the first problem, so the order of the tests decides which message the operator gets
// when several options clash.
std::string CheckCombinations(const Options& o) {
  if (std::string error = CheckFigureOptions(o); !error.empty()) return error;
  if (o.formatGiven && !o.report && !o.samples) {
    return "--format applies only to --report and --samples";
  }
  // --report --format magic passes the test above, since --report takes a format, and is stopped
  // here: RunWithoutDisplay would otherwise write that report as CSV.
  if (o.magicFormat && !o.samples) return "--format magic applies only to --samples";
  // The keys file is read after these checks, so o.keys is still unset for a run with --keys-file.
  // That is why keysFile is tested beside the keys here and in the checks of --samples and
  // --report.
  if (o.convert && (o.report || o.samples || o.Headless() || !o.keysFile.empty() ||
                    !o.meansPath.empty() || o.scale != 0 || o.stats)) {
    return "--convert runs without a display; it takes no --report, --samples, --keys, "
           "--keys-file, --png, --text, --means, --scale or --stats";
  }
  if (std::string error = CheckStatsOptions(o); !error.empty()) return error;
  // Reading the keys file replaces o.keys, so the keys of --keys would be lost without a word.
  if (o.keys && !o.keysFile.empty()) return "--keys and --keys-file cannot be given together";
  if (o.report && (o.keys || !o.pngPath.empty() || !o.textPath.empty() || !o.keysFile.empty() ||
                   !o.meansPath.empty() || o.scale != 0)) {
    return "--report runs without a display; it takes no --keys, --keys-file, --png, --text, "
           "--means or --scale";
  }
  return {};
}

}  // namespace

// The span refers to the static table, so callers may keep it and the entries it leads to.
std::span<const OptionEntry> OptionTable() {
  return kOptions;
}

std::string UsageText() {
  return "Uso:  TENSAVG  arquivo-dos-dados";
}

std::string HelpText() {
  // The column where the help texts begin, counted from the start of the line.
  constexpr std::size_t kTextColumn = 21;
  std::string help =
      "Usage: tensavg [OPTIONS] DATAFILE\n"
      "Averages the anisotropy measurements of a collection, site by site.\n"
      "\n"
      "Options:\n";
  for (const OptionEntry& option : kOptions) {
    std::string left = "  ";
    if (option.shortName) left += std::string(option.shortName) + ", ";
    left += option.name;
    if (option.valueName) left += std::string(" ") + option.valueName;
    // At least two blanks part the option from its text. The left part of --png FILE is 12
    // characters long and gets nine blanks to reach column 21. A left part of more than 19 gets
    // two, so its first line starts further right while the lines after it start at the column.
    left += left.size() + 2 > kTextColumn ? std::string(2, ' ')
                                          : std::string(kTextColumn - left.size(), ' ');
    std::string_view text = option.help;
    // Each round prints one line of the text and cuts it off. After the first, the left part is
    // just blanks, so the option's name appears once; the last line has no line end of its own and
    // is added after the loop.
    for (std::size_t cut; (cut = text.find('\n')) != std::string_view::npos;) {
      help += left;
      help += text.substr(0, cut);
      help += '\n';
      text.remove_prefix(cut + 1);
      left = std::string(kTextColumn, ' ');
    }
    help += left;
    help += text;
    help += '\n';
  }
  help +=
      "\n"
      "Options may come before or after DATAFILE; a name of several words is joined\n"
      "by one blank. After --, every word belongs to the name.\n";
  return help;
}

// On an error the options returned may be partly filled, so the caller has to look at error first.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  Options& o = parsed.options;
  SplitArgs split = SplitInlineValues(args);
  if (!split.error.empty()) {
    parsed.error = std::move(split.error);
    return parsed;
  }

  CLI::App app;
  app.set_help_flag();  // --help is one of the table's options, with our own text
  app.allow_extras();   // unknown options are named below, in our words
  // CLI11 keeps references to these strings and fills them while it parses, so the array has to be
  // complete before the options are added and live until they are applied. Place k belongs to
  // entry k of the table in both arrays.
  std::array<std::string, kOptions.size()> values;
  std::array<CLI::Option*, kOptions.size()> given{};
  for (std::size_t k = 0; k < kOptions.size(); ++k) {
    const OptionEntry& option = kOptions[k];
    // A repeated option takes its last value, so --seed 1 --seed 2 gives 2; by default CLI11
    // refuses the repetition. A flag has no string to fill, and just its count matters.
    given[k] = option.valueName ? app.add_option(CliNames(option), values[k])
                                    ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
                              : app.add_flag(CliNames(option));
  }
  std::vector<std::string> words;
  // This option without dashes collects the words that belong to no other one; JoinName makes the
  // data file's name of them.
  app.add_option("words", words);

  std::reverse(split.args.begin(), split.args.end());  // CLI11 takes them last first
  try {
    app.parse(split.args);
  } catch (const CLI::ParseError& e) {
    parsed.error = e.what();
    return parsed;
  }
  for (const std::string& extra : app.remaining()) {
    if (extra == "--") continue;
    // The value is cut off, so --foo=bar is reported as --foo.
    parsed.error = "unknown option " + extra.substr(0, extra.find('='));
    return parsed;
  }

  for (std::size_t k = 0; k < kOptions.size(); ++k) {
    // An option that was not given is skipped, which leaves its default in place; applying it with
    // its empty string would be refused by many entries.
    if (given[k]->count() == 0) continue;
    // The functions run in the order of the table and not of the command line, so with two bad
    // values the one listed first in --help is reported.
    if (std::string error = kOptions[k].apply(o, values[k]); !error.empty()) {
      parsed.error = std::move(error);
      return parsed;
    }
  }
  o.dataFile = JoinName(words);
  // The combinations are checked after all options are applied, since a test may need any of them.
  // An empty data file name is no error here; main answers it with the usage text.
  parsed.error = CheckCombinations(o);
  // Reading the keys comes last because it can block on standard input. It is left out when the
  // line is refused already or asks just for the help or the version.
  if (parsed.error.empty() && !o.keysFile.empty() && !o.help && !o.version) {
    std::vector<std::string> keys;
    parsed.error = ReadKeysFile(o.keysFile, keys);
    // o.keys is set even when the file holds no keys, so an empty file counts as --keys with an
    // empty list and not as a run without keys.
    o.keys = std::move(keys);
  }
  return parsed;
}

}  // namespace tensavg
