// tensavg: site means of anisotropy measurements.
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "app/data_modes.h"
#include "app/figure_files.h"
#include "app/options.h"
#include "app/program.h"
#include "app/saved_work.h"
#include "platform/allocator.h"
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
int SaveHeadlessOutputs(const tensavg::Options& o, const tensavg::Display& display,
                        const tensavg::Session& session, int status) {
  // What is saved is the last frame the display holds, so this has to run after the session has
  // ended.
  const tensavg::Frame& frame = display.LastGraphicsFrame();
  std::string error;
  const bool written =
      o.pngPath.empty() ||
      (session.wide
           ? tensavg::WriteRgbPng(o.pngPath, tensavg::kWideWidth, tensavg::kScreenHeight,
                                  tensavg::WidePicture(frame, session.wide->panel).data(), &error)
           : tensavg::WritePng(o.pngPath, frame, &error));
  if (!written) {
    std::cerr << error << '\n';
    // A status the session already set is kept; a failed save turns just a 0 into 1.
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
  // The bootstrap stays unset without --stats and with --bootstrap 0. Figures do not depend on
  // this: WriteRunFigures builds its own bootstrap options when the ellipses ask for them.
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
  // The files are compared and not the names, so a link to the data file counts as the data file.
  // An output that does not exist yet gives false.
  return std::filesystem::equivalent(output, dataFile, ec) && !ec;
}

}  // namespace

int main(int argc, char** argv) {
  tensavg::KeepFreedMemory();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto parsed = tensavg::ParseCommandLine(args);
  if (!parsed.error.empty()) {
    std::cerr << "tensavg: " << parsed.error << "\nTry 'tensavg --help'.\n";
    // Status 2 stands for a command line that cannot be followed, 1 for a file or a run that
    // fails.
    return 2;
  }
  const tensavg::Options& o = parsed.options;
  // Help and version are answered before the data file is asked for, so they work without one. An
  // error elsewhere on the line still comes first.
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

  // This stands before the choice of mode because --report and --samples use a selection file too.
  // The folder of --figures is not in the list: WriteSiteFigure compares each file it is about to
  // write there.
  for (const std::string* output :
       {&o.pngPath, &o.textPath, &o.meansPath, &o.selectionPath, &o.figurePath}) {
    if (IsTheDataFile(*output, o.dataFile)) {
      std::cerr << "tensavg: " << tensavg::ShownName(*output)
                << " is the data file; it is never written\n";
      return 2;
    }
  }

  // These modes end here, before the session and its outputs are set up.
  if (o.report || o.samples || o.convert) {
    return tensavg::RunWithoutDisplay(o, SettingsFrom(o), std::cout, std::cerr);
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

  if (const std::string error = tensavg::CheckFigureOutputs(o); !error.empty()) {
    std::cerr << "tensavg: " << error << '\n';
    return 1;
  }

  tensavg::Session session;
  session.dataFile = o.dataFile;
  session.strict = o.strict;
  session.names = o.encoding;
  session.work.meansPath = o.meansPath;
  session.work.selectionPath = o.selectionPath;
  session.work.verbose = o.verbose;
  session.settings = SettingsFrom(o);
  // This is a copy, so it has to follow the line above; a later change to session.settings would
  // not reach the saved work.
  session.work.settings = session.settings;
  session.source = tensavg::OpenData(o, std::cerr);
  // OpenData has already put the reason on standard error.
  if (!session.source) return 1;
  session.wide = tensavg::MakeWideView(o);

  if (o.Headless()) {
    // Without --keys the host gets an empty list, so a run that just asks for --png needs no keys.
    tensavg::OffscreenHost host(o.keys.value_or(std::vector<std::string>{}));
    tensavg::Display display(host);
    int status = tensavg::RunSession(session, display, std::cerr);
    // A refused file shows nothing, so nothing is saved of it.
    if (session.refused) return status;
    // The figures use the samples as the session left them, so they come after RunSession. A
    // problem here does not keep the screen from being saved below; it just turns a status of 0
    // into 1.
    if (tensavg::WriteRunFigures(o, session, std::cerr) != 0 && status == 0) status = 1;
    if (session.wide && !session.wide->error.empty() && status == 0) status = 1;
    return SaveHeadlessOutputs(o, display, session, status);
  }

#ifdef TENSAVG_HAVE_WINDOW
  // A file that cannot be read or is refused is reported before a window opens.
  if (const int status = tensavg::OpenDataFile(session, std::cerr); status != 0) return status;
  std::string error;
  // The panel's width is asked for when the wide view exists; 0 asks for the screen alone.
  auto host = tensavg::MakeWindowHost(
      {"TENSAVG - " + o.dataFile, o.scale, session.wide ? tensavg::kPanelWidth : 0}, error);
  if (!host) {
    std::cerr << tensavg::NoDisplayMessage(error) << '\n';
    return 1;
  }
  tensavg::Display display(*host);
  const int status = tensavg::RunSession(session, display, std::cerr);
  // An error of the wide view gives 1 whatever status the session ended with.
  return session.wide && !session.wide->error.empty() ? 1 : status;
#else
  std::cerr << "tensavg: this build has no window; run headless with --keys, --png and --text\n";
  return 1;
#endif
}
