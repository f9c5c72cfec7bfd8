#include "app/options.h"

#include <charconv>
#include <sstream>
#include <string_view>

#include "platform/keys.h"

namespace tensavg {
namespace {

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool IsBlank(std::string_view s) {
  return s.find_first_not_of(" \t") == std::string_view::npos;
}

template <typename Number>
bool ReadWhole(const std::string& value, Number& n) {
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  return ec == std::errc{} && end == value.data() + value.size() && !value.empty();
}

// The options of the field's statistics. Returns false when `arg` is not one
// of them; otherwise sets `error` when the value is refused.
constexpr const char* kStatsValueOptions[] = {"--normalise", "--bootstrap", "--bootstrap-kind",
                                              "--seed"};
bool ParseStatsOption(const std::string& arg, const std::string& value, Options& o,
                      std::string& error) {
  if (arg == "--stats") {
    o.stats = true;
  } else if (arg == "--samples") {
    o.samples = true;
  } else if (arg == "--normalise") {
    if (value != "k1" && value != "trace") error = "--normalise must be k1 or trace, not " + value;
    o.normalise = value == "trace" ? Normalisation::Trace : Normalisation::K1;
  } else if (arg == "--bootstrap") {
    int n = 0;
    if (!ReadWhole(value, n) || n < 0 || n > 1000000) {
      error = "--bootstrap must be a whole number from 0 to 1000000, not " + value;
    }
    o.bootstrap = n;
    o.bootstrapOptionGiven = true;
  } else if (arg == "--bootstrap-kind") {
    if (value != "simple" && value != "parametric") {
      error = "--bootstrap-kind must be simple or parametric, not " + value;
    }
    o.bootstrapKind = value == "parametric" ? BootstrapKind::Parametric : BootstrapKind::Simple;
    o.bootstrapOptionGiven = true;
  } else if (arg == "--seed") {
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
  if (o.samples && (o.report || o.Headless() || !o.meansPath.empty() || o.scale != 0)) {
    return "--samples runs without a display; it takes no --report, --keys, --png, --text, "
           "--means or --scale";
  }
  if (o.samples && o.stats) return "--stats applies to --report and --means, not --samples";
  if (o.stats && !o.report && o.meansPath.empty()) {
    return "--stats applies only to --report and --means";
  }
  if (o.bootstrapOptionGiven && !o.stats) {
    return "--bootstrap, --bootstrap-kind and --seed apply only with --stats";
  }
  return {};
}

}  // namespace

std::string UsageText() {
  return "Uso:  TENSAVG  arquivo-dos-dados";
}

std::string HelpText() {
  return "Usage: tensavg [OPTIONS] DATAFILE\n"
         "Averages the anisotropy measurements of a collection, site by site.\n"
         "\n"
         "Options:\n"
         "  --keys \"K1 K2 ...\"  run headless with these keys, one per pass, then end\n"
         "                     (Home End Left Right PgUp PgDn Up Down Enter Esc Tab\n"
         "                     Space F1..F12, or one printable character)\n"
         "  --png FILE         headless: write the final screen as a PNG\n"
         "  --text FILE        headless: write the final 30 text rows\n"
         "  --report           write every site's mean to standard output\n"
         "  --format csv|json  format of --report and --samples (default csv)\n"
         "  --means FILE       the G key also appends the current mean to FILE (CSV)\n"
         "  --scale N          window magnification (default: the largest that fits)\n"
         "  --normalise k1|trace\n"
         "                     how each sample's tensor is scaled before the mean, in\n"
         "                     every mode: k1 divides by its maximum value K1 (default),\n"
         "                     trace by its trace K1 + K2 + K3, as the field's reference\n"
         "                     software does\n"
         "  --stats            --report and --means rows also give the shape parameters\n"
         "                     (k1/k2, k2/k3, k1/k3, Pj, T, U, Q, E), Hext's statistics\n"
         "                     and 95 % bootstrap ellipses and bounds (see the README)\n"
         "  --samples          write one row per sample of every site to standard\n"
         "                     output (CSV, or JSON with --format json)\n"
         "  --bootstrap N      resamples of the bootstrap with --stats (default 1000;\n"
         "                     0 turns it off)\n"
         "  --bootstrap-kind simple|parametric\n"
         "                     resample the samples (default) or add Hext's noise\n"
         "  --seed S           seed of the bootstrap (default 1); each site has its own\n"
         "                     stream, so its numbers are the same in every output\n"
         "  --help             show this help\n"
         "  --version          show the version\n";
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  Options& o = parsed.options;
  std::size_t i = 0;
  auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };
  for (; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) break;
    std::string value;
    bool hasInlineValue = false;
    if (const auto eq = arg.find('='); eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasInlineValue = true;
    }
    bool takesValue = arg == "--keys" || arg == "--png" || arg == "--text" || arg == "--format" ||
                      arg == "--means" || arg == "--scale";
    for (const char* name : kStatsValueOptions) takesValue = takesValue || arg == name;
    if (takesValue && !hasInlineValue) {
      if (i + 1 >= args.size()) return fail("option " + arg + " needs a value");
      value = args[++i];
    } else if (!takesValue && hasInlineValue) {
      return fail("option " + arg + " takes no value");
    }
    std::string statsError;
    if (ParseStatsOption(arg, value, o, statsError)) {
      if (!statsError.empty()) return fail(statsError);
    } else if (arg == "--help") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--report") {
      o.report = true;
    } else if (arg == "--keys") {
      std::vector<std::string> keys;
      for (const auto& token : SplitWords(value)) {
        auto key = KeyFromToken(token);
        if (!key) return fail("unknown key in --keys: " + token);
        keys.push_back(*key);
      }
      o.keys = std::move(keys);
    } else if (arg == "--png") {
      if (value.empty()) return fail("--png needs a file name");
      o.pngPath = value;
    } else if (arg == "--text") {
      if (value.empty()) return fail("--text needs a file name");
      o.textPath = value;
    } else if (arg == "--format") {
      if (value != "csv" && value != "json")
        return fail("--format must be csv or json, not " + value);
      o.jsonFormat = value == "json";
      o.formatGiven = true;
    } else if (arg == "--means") {
      if (value.empty()) return fail("--means needs a file name");
      o.meansPath = value;
    } else if (arg == "--scale") {
      int n = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (ec != std::errc{} || end != value.data() + value.size() || n < 1 || n > 16) {
        return fail("--scale must be a whole number from 1 to 16, not " + value);
      }
      o.scale = n;
    } else {
      return fail("unknown option " + arg);
    }
  }
  // The rest is the data file name: words joined by one blank, leading blanks
  // removed.
  std::string name;
  for (; i < args.size(); ++i) {
    if (IsBlank(args[i]) && name.empty()) continue;
    if (!name.empty()) name += ' ';
    name += args[i];
  }
  const auto first = name.find_first_not_of(" \t");
  o.dataFile = first == std::string::npos ? std::string() : name.substr(first);
  if (o.formatGiven && !o.report && !o.samples) {
    return fail("--format applies only to --report and --samples");
  }
  if (const std::string error = CheckStatsOptions(o); !error.empty()) return fail(error);
  if (o.report && (o.Headless() || !o.meansPath.empty() || o.scale != 0)) {
    return fail(
        "--report runs without a display; it takes no --keys, --png, --text, --means or --scale");
  }
  return parsed;
}

}  // namespace tensavg
