// A site's publication figure and the live view's statistics, from the same
// site result the report and the screen take their numbers from: the samples
// and their selection in, a FigureData of plain values out.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "data/sample_table.h"
#include "data/site_source.h"
#include "figure/figure.h"
#include "site/site_result.h"
#include "stats/bootstrap.h"

namespace tensavg {

// The confidence ellipses a figure draws about the mean axes.
enum class EllipseKind { Hext, Bootstrap, None };

// How the figures look, as the command line chose.
struct FigureSettings {
  EllipseKind ellipses = EllipseKind::Hext;
  FigureLayout layout = FigureLayout::kNetAndDiagrams;
  bool grid = false;    // a 10-degree grid instead of the ticks
  bool curves = false;  // the program's cone and band as well
};

// The site's result as a figure needs it: the statistics always, the bootstrap
// when `bootstrap` is given. `rule` is the normalisation in force.
SiteSettings FigureSiteSettings(Normalisation rule,
                                const std::optional<BootstrapOptions>& bootstrap);

// What the figure of site `site` (its samples in `table`, as selected now)
// shows. `result` must come from ComputeSiteResult with FigureSiteSettings.
FigureData SiteFigureData(const std::string& collection, const SiteIdentity& site,
                          const SampleTable& table, const SiteResult& result,
                          const FigureSettings& figure);

// The live view's statistics that the figure does not carry.
PanelStatistics SitePanelStatistics(const SiteResult& result, const SiteSettings& settings);

// The site's name in a file name or a caption: its name, else its number as
// the file gives it, else its position.
std::string SiteLabel(const SiteIdentity& site);

}  // namespace tensavg
