/*
 * Computes the figure of a site and writes it to a file, for one site or for all of them on
 * several threads. WriteRunFigures turns the options and the ended session into a FigureRun and a
 * function that yields a site's selected samples; WriteSiteFigure does the work for one site, and
 * WriteSiteFigures shares the sites out among threads that each call it. Problems come back as
 * strings, empty for success, while failures to read are thrown. The Check functions make the same
 * kind of tests at start, before any work is done.
 */
#include "app/figure_files.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "app/options.h"
#include "app/program.h"
#include "app/saved_work.h"
#include "data/file_error.h"
#include "platform/ordered_work.h"
#include "platform/output_file.h"

namespace tensavg {
namespace {

namespace fs = std::filesystem;

// The problem of writing into `folder`, or empty.
std::string FolderProblem(const fs::path& folder, const std::string& shown) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec))
    return "cannot write figures into " + shown + ": it is not a folder";
  // Making a file in a folder takes both write and search permission on it.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return "cannot write figures into " + shown + ": " + std::strerror(errno);
  }
  return {};
}

}  // namespace

std::string CollectionLabel(const SiteSource& source) {
  const std::string& name = source.CollectionName();
  if (name.find_first_not_of(' ') != std::string::npos) return name;
  return fs::path(source.FileName()).filename().string();
}

std::string WriteSiteFigure(FigureMaker& maker, const SiteSource& source, int position,
                            const SampleTable& table, const FigureRun& run,
                            const std::string& path) {
  // cairo opens the file itself: a FIFO or a folder in its place is refused first.
  if (std::string error = CheckOutputPath(path, OutputKind::Image); !error.empty()) return error;
  std::error_code ec;
  // This compares the files and not their names, so a link or another spelling of the data file is
  // caught too. A path that does not exist yet gives false, and the figure goes ahead.
  if (fs::equivalent(path, source.FileName(), ec) && !ec) {
    return ShownName(path) + " is the data file; it is never written";
  }
  const CurveSteps steps;
  const SiteResult result =
      ComputeSiteResult(table, steps, run.site, position,
                        run.figure.curves ? CurveDetail::Curves : CurveDetail::RangesOnly);
  const FigureData data =
      SiteFigureData(CollectionLabel(source), source.Identity(position), table, result, run.figure);
  return maker.Write(data, path, run.format);
}

std::string CheckFigureFolder(const std::string& folder) {
  const std::string shown = ShownName(folder);
  std::error_code ec;
  fs::path at = fs::absolute(folder, ec);
  if (ec) return "cannot write figures into " + shown + ": " + ec.message();
  // The folder itself when it exists, else the nearest folder above it, which
  // must let the missing ones be made.
  while (!fs::exists(fs::symlink_status(at, ec)) && at.has_parent_path() &&
         at != at.parent_path()) {
    // For out/a/b where just out exists, the climb goes from b to a to out, and out is what has to
    // be writable. Links are not followed, so a dangling link ends the climb and is refused as no
    // folder. The root is its own parent, which ends the loop at the latest.
    at = at.parent_path();
  }
  return FolderProblem(at, shown);
}

std::string WriteSiteFigures(FigureMaker& maker, const SiteSource& source,
                             const SelectedSamples& samples, const FigureRun& run,
                             const std::string& folder) {
  const std::string shown = ShownName(folder);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return "cannot make the folder " + shown + ": " + ec.message();
  if (std::string error = FolderProblem(folder, shown); !error.empty()) return error;

  const int sites = std::max(1, source.SiteCount());
  // One slot for each site, written by the one thread that drew its number and read after the
  // joins, so the slots need no lock.
  std::vector<std::string> problems(static_cast<std::size_t>(sites));
  std::vector<std::exception_ptr> thrown(static_cast<std::size_t>(sites));
  std::atomic<int> next{1};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    // The counter hands out each site once, in rising order. After a failure no further sites are
    // drawn, but those in hand are finished. A site below a failed one was drawn earlier and so is
    // finished as well, which makes the first filled slot the same whatever the timing.
    for (int k; !failed && (k = next++) <= sites;) {
      std::string& problem = problems[static_cast<std::size_t>(k - 1)];
      try {
        const SampleTable table = samples(k);
        const std::string name = FigureFileName(k, SiteLabel(source.Identity(k)), run.format);
        problem = WriteSiteFigure(maker, source, k, table, run, (fs::path(folder) / name).string());
      } catch (...) {
        // An exception that left a thread's function would end the program, so it is kept here and
        // thrown again on the calling thread.
        thrown[static_cast<std::size_t>(k - 1)] = std::current_exception();
        failed = true;
      }
      if (!problem.empty()) failed = true;
    }
  };
  // Threads of their own rather than the work pool's: cairo and fontconfig
  // want more stack than the pool's workers are given.
  const unsigned threads = std::min<unsigned>(WorkThreads(256), static_cast<unsigned>(sites));
  std::vector<std::thread> workers;
  try {
    // The count starts at 1 because the calling thread is one of the workers: with four threads,
    // three are made here. If making one fails, those already started stay in the list and are
    // joined below.
    for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than wished for: the calling thread works too.
  }
  work();
  // work() keeps its exceptions to itself, so the joins are reached; destroying a thread that is
  // still joinable would end the program.
  for (std::thread& t : workers) t.join();
  for (std::size_t k = 0; k < problems.size(); ++k) {
    if (thrown[k]) std::rethrow_exception(thrown[k]);
    if (!problems[k].empty()) return problems[k];
  }
  return {};
}

}  // namespace tensavg

namespace tensavg {

std::string CheckFigureOutputs(const Options& o) {
  if (!o.figurePath.empty()) {
    if (std::string error = CheckOutputPath(o.figurePath, OutputKind::Image); !error.empty()) {
      return error;
    }
  }
  if (!o.figuresDir.empty()) return CheckFigureFolder(o.figuresDir);
  return {};
}

int WriteRunFigures(const Options& o, const Session& s, std::ostream& err) {
  if (!o.Figures() || !s.source) return 0;
  FigureRun run;
  run.figure = o.figure;
  std::optional<BootstrapOptions> bootstrap;
  if (o.figure.ellipses == EllipseKind::Bootstrap) {
    bootstrap = BootstrapOptions{o.bootstrapKind, o.bootstrap.value_or(1000), o.seed};
  }
  run.site = FigureSiteSettings(o.normalise, bootstrap);
  const SiteSource& source = *s.source;
  const SelectedSamples samples = [&](int k) {
    // The site on screen comes from the session's own table, as the operator left it. Other sites
    // are loaded anew and given the stored choices when a selection file is in use.
    if (k == s.tableSite.position) return s.table;
    SampleTable table = source.LoadSite(k);
    if (!s.work.selectionPath.empty()) ApplyChoices(s.work.choices, source.Identity(k), table);
    return table;
  };
  FigureMaker maker;
  try {
    if (!o.figurePath.empty()) {
      const int sites = std::max(1, source.SiteCount());
      // A site of 0 means that --site was not given; the site on screen is then taken, and at
      // least the first.
      const int site = o.site != 0 ? o.site : std::max(1, s.tableSite.position);
      if (site > sites) {
        err << "tensavg: --site " << site << ": " << ShownName(o.dataFile) << " has "
            << (sites == 1 ? "one site" : std::to_string(sites) + " sites") << '\n';
        return 1;
      }
      // The name's ending decides, then --figure-format, then SVG. CheckFigureOptions has already
      // refused an ending that contradicts the option.
      run.format =
          FigureFormatOf(o.figurePath).value_or(o.figureFormat.value_or(FigureFormat::kSvg));
      if (std::string error =
              WriteSiteFigure(maker, source, site, samples(site), run, o.figurePath);
          !error.empty()) {
        err << "tensavg: " << ShownName(error) << '\n';  // the module names the file as given
        return 1;
      }
    }
    if (!o.figuresDir.empty()) {
      // The format is set again because --figure may have left its own in run: with --figure a.pdf
      // and --figures d, the file is a PDF and the folder gets SVG.
      run.format = o.figureFormat.value_or(FigureFormat::kSvg);
      if (std::string error = WriteSiteFigures(maker, source, samples, run, o.figuresDir);
          !error.empty()) {
        err << "tensavg: " << ShownName(error) << '\n';
        return 1;
      }
    }
  } catch (const FileError& e) {
    err << e.what() << '\n';
    return 1;
  } catch (const std::bad_alloc&) {
    err << "tensavg: out of memory while making figures of " << ShownName(o.dataFile) << '\n';
    return 1;
  }
  return 0;
}

}  // namespace tensavg
