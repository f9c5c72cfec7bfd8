// Writing the figures a run asks for: one site's to a file (--figure), or
// every site's into a folder (--figures), each with its samples as the
// selection in force leaves them.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "app/site_figure.h"
#include "data/site_source.h"
#include "figure/figure.h"

namespace tensavg {

struct FigureRun {
  FigureSettings figure;
  SiteSettings site;  // from FigureSiteSettings
  FigureFormat format = FigureFormat::kSvg;
};

// The samples of site `position` as selected; may be called from several
// threads at once.
using SelectedSamples = std::function<SampleTable(int position)>;

// The collection's name in a caption: the name its file gives, else the
// file's name without its folder.
std::string CollectionLabel(const SiteSource& source);

// Writes the figure of site `position` to `path`. Empty when written, else a
// message naming the file and the problem.
std::string WriteSiteFigure(FigureMaker& maker, const SiteSource& source, int position,
                            const SampleTable& table, const FigureRun& run,
                            const std::string& path);

// Writes every site's figure into `folder` (created when missing; files
// already there are replaced) under FigureFileName, on every core. Returns
// the first problem in site order, or empty when every figure is written; a
// site that cannot be read throws its FileError, as a report would.
std::string WriteSiteFigures(FigureMaker& maker, const SiteSource& source,
                             const SelectedSamples& samples, const FigureRun& run,
                             const std::string& folder);

// The check made at start: can `folder` hold the figures? It may not exist
// yet (its parent must then be writable), or be a writable folder.
std::string CheckFigureFolder(const std::string& folder);

}  // namespace tensavg

namespace tensavg {

struct Options;
struct Session;

// The start-up check of the figures' outputs: empty when --figure's file and
// --figures' folder can be written (or none is asked for), else a message.
std::string CheckFigureOutputs(const Options& options);

// After a headless session, the figures it asks for, the samples selected as
// the session left them: the site on screen (or --site's) to --figure's
// file, every site into --figures' folder. Problems go to `err`; returns 1
// when a figure could not be made, else 0.
int WriteRunFigures(const Options& options, const Session& session, std::ostream& err);

}  // namespace tensavg
