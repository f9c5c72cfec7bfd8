// tensavg: site means of anisotropy measurements.
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "app/options.h"
#include "app/program.h"
#include "app/report.h"
#include "app/sample_rows.h"
#include "app/saved_work.h"
#include "data/collection_source.h"
#include "data/file_error.h"
#include "platform/display.h"
#include "platform/offscreen_host.h"
#include "platform/output_file.h"
#include "platform/png_writer.h"
#ifdef TENSAVG_HAVE_WINDOW
#include "platform/window_host.h"
#endif

namespace {

constexpr const char* kVersion = "tensavg 1.0.0";

// Headless runs save what the screen showed when the program ended.
int SaveHeadlessOutputs(const tensavg::Options& o, const tensavg::Display& display, int status) {
  const tensavg::Frame& frame = display.LastGraphicsFrame();
  std::string error;
  if (!o.pngPath.empty() && !tensavg::WritePng(o.pngPath, frame, &error)) {
    std::cerr << error << '\n';
    return status == 0 ? 1 : status;
  }
  if (!o.textPath.empty() && !tensavg::WriteTextRows(o.textPath, frame, &error)) {
    std::cerr << error << '\n';
    return status == 0 ? 1 : status;
  }
  return status;
}

tensavg::SiteSettings SettingsFrom(const tensavg::Options& o) {
  tensavg::SiteSettings settings;
  settings.rule = o.normalise;
  settings.stats = o.stats;
  const int resamples = o.bootstrap.value_or(1000);
  if (o.stats && resamples > 0) {
    settings.bootstrap = tensavg::BootstrapOptions{o.bootstrapKind, resamples, o.seed};
  }
  return settings;
}

// True when `output` names the data file itself (under any name); writing
// there would destroy the measurements.
bool IsTheDataFile(const std::string& output, const std::string& dataFile) {
  if (output.empty()) return false;
  std::error_code ec;
  return std::filesystem::equivalent(output, dataFile, ec) && !ec;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto parsed = tensavg::ParseCommandLine(args);
  if (!parsed.error.empty()) {
    std::cerr << "tensavg: " << parsed.error << "\nTry 'tensavg --help'.\n";
    return 2;
  }
  const tensavg::Options& o = parsed.options;
  if (o.help) {
    std::cout << tensavg::HelpText();
    return 0;
  }
  if (o.version) {
    std::cout << kVersion << '\n';
    return 0;
  }
  if (o.dataFile.empty()) {
    std::cout << tensavg::UsageText() << '\n';
    return 2;
  }

  for (const std::string* output : {&o.pngPath, &o.textPath, &o.meansPath, &o.selectionPath}) {
    if (IsTheDataFile(*output, o.dataFile)) {
      std::cerr << "tensavg: " << tensavg::ShownName(*output)
                << " is the data file; it is never written\n";
      return 2;
    }
  }

  if (o.report || o.samples) {
    try {
      const auto format = o.jsonFormat ? tensavg::ReportFormat::Json : tensavg::ReportFormat::Csv;
      if (o.samples) {
        tensavg::WriteSampleTable(o.dataFile, format, std::cout);
      } else if (o.selectionPath.empty()) {
        tensavg::WriteReport(o.dataFile, format, std::cout, SettingsFrom(o));
      } else {
        const tensavg::SiteSettings settings = SettingsFrom(o);
        const tensavg::CollectionSource source(o.dataFile);
        tensavg::SelectionStore choices;
        tensavg::ChosenRows chosen;
        const std::string error = tensavg::LoadChoices(
            o.selectionPath, source, choices, std::cerr,
            [&](const tensavg::SiteIdentity& site, const tensavg::SampleTable& table) {
              chosen[site.position] = tensavg::ReportRow(site, table, format, settings);
            });
        if (!error.empty()) {
          std::cerr << "tensavg: " << error << '\n';
          return 1;
        }
        tensavg::WriteReport(source, format, std::cout, settings, chosen);
      }
      std::cout.flush();
      if (!std::cout) {
        std::cerr << "tensavg: cannot write the report to standard output\n";
        return 1;
      }
      return 0;
    } catch (const tensavg::FileError& e) {
      std::cout.flush();
      std::cerr << e.what() << '\n';
      return 1;
    } catch (const std::bad_alloc&) {
      std::cout.flush();
      std::cerr << "tensavg: out of memory while reading " << tensavg::ShownName(o.dataFile)
                << '\n';
      return 1;
    } catch (const std::exception& e) {
      std::cout.flush();
      std::cerr << "tensavg: " << e.what() << " while reading " << tensavg::ShownName(o.dataFile)
                << '\n';
      return 1;
    }
  }

  // A file that cannot be saved to is refused now, before the screen opens, rather than at the
  // operator's first G or first choice.
  for (const auto& [path, kind] : {std::pair{&o.meansPath, tensavg::OutputKind::Means},
                                   std::pair{&o.selectionPath, tensavg::OutputKind::Selection}}) {
    if (path->empty()) continue;
    if (const std::string error = tensavg::CheckOutputPath(*path, kind); !error.empty()) {
      std::cerr << "tensavg: " << error << '\n';
      return 1;
    }
  }

  tensavg::Session session;
  session.dataFile = o.dataFile;
  session.work.meansPath = o.meansPath;
  session.work.selectionPath = o.selectionPath;
  session.work.verbose = o.verbose;
  session.settings = SettingsFrom(o);
  session.work.settings = session.settings;

  if (o.Headless()) {
    tensavg::OffscreenHost host(o.keys.value_or(std::vector<std::string>{}));
    tensavg::Display display(host);
    const int status = tensavg::RunSession(session, display, std::cerr);
    return SaveHeadlessOutputs(o, display, status);
  }

#ifdef TENSAVG_HAVE_WINDOW
  std::string error;
  auto host = tensavg::MakeWindowHost({"TENSAVG - " + o.dataFile, o.scale}, error);
  if (!host) {
    std::cerr << tensavg::NoDisplayMessage(error) << '\n';
    return 1;
  }
  tensavg::Display display(*host);
  return tensavg::RunSession(session, display, std::cerr);
#else
  std::cerr << "tensavg: this build has no window; run headless with --keys, --png and --text\n";
  return 1;
#endif
}
