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

// The options that keep the operator's work, apart from the others so that the set moves as one.
bool IsSavingOption(const std::string& arg) {
  return arg == "--selection" || arg == "--verbose";
}
bool SavingOptionTakesValue(const std::string& arg) {
  return arg == "--selection";
}
// Returns an error message, or empty.
std::string TakeSavingOption(const std::string& arg, const std::string& value, Options& o) {
  if (arg == "--verbose") {
    o.verbose = true;
  } else if (arg == "--selection") {
    if (value.empty()) return "--selection needs a file name";
    o.selectionPath = value;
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
         "  --format csv|json  format of --report (default csv)\n"
         "  --means FILE       the G key also appends the current mean to FILE (CSV)\n"
         "  --selection FILE   keep the choice of samples in FILE (CSV) across sessions;\n"
         "                     --report follows it too\n"
         "  --verbose          headless: one line on standard error for every G\n"
         "  --scale N          window magnification (default: the largest that fits)\n"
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
    const bool takesValue = arg == "--keys" || arg == "--png" || arg == "--text" ||
                            arg == "--format" || arg == "--means" || arg == "--scale" ||
                            SavingOptionTakesValue(arg);
    if (takesValue && !hasInlineValue) {
      if (i + 1 >= args.size()) return fail("option " + arg + " needs a value");
      value = args[++i];
    } else if (!takesValue && hasInlineValue) {
      return fail("option " + arg + " takes no value");
    }
    if (IsSavingOption(arg)) {
      if (auto error = TakeSavingOption(arg, value, o); !error.empty()) return fail(error);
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
  if (o.formatGiven && !o.report) return fail("--format applies only to --report");
  if (o.report && (o.Headless() || !o.meansPath.empty() || o.scale != 0)) {
    return fail(
        "--report runs without a display; it takes no --keys, --png, --text, --means or --scale");
  }
  return parsed;
}

}  // namespace tensavg
