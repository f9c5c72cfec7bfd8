// The live view: the site's field statistics, a small Pj-T diagram and a net
// of the mean axes with their ellipses, in a panel of its own beside the
// screen, redrawn with the screen at every change of the selection. The
// screen itself is not touched: the panel is drawn by the figure module into
// its own RGB picture.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/site_figure.h"
#include "figure/figure.h"
#include "platform/frame.h"

namespace tensavg {

struct WideView {
  WideView() = default;
  // The figure module looked for in these folders rather than the program's.
  explicit WideView(std::vector<std::filesystem::path> moduleFolders)
      : maker(std::move(moduleFolders)) {}

  std::string collection;  // the caption's collection name
  FigureSettings figure;   // the ellipses (and curves) of the panel's net
  SiteSettings settings;   // from FigureSiteSettings: the statistics, perhaps the bootstrap
  FigureMaker maker;
  std::vector<std::uint8_t> panel;  // kPanelBytes once drawn
  std::string error;                // the first failure to draw it; empty while none
};

struct Options;

// The live view that `options` ask for (--wide), or none.
std::unique_ptr<WideView> MakeWideView(const Options& options);

// Redraws the panel for site `site` with the samples of `table` as selected
// now. A failure is kept in view.error and written once to `err`.
void RedrawWidePanel(WideView& view, const SiteIdentity& site, const SampleTable& table,
                     const CurveSteps& steps, std::ostream& err);

// The whole wide picture, (kScreenWidth + kPanelWidth) x kScreenHeight RGB:
// the screen in its palette colours on the left, pixel for pixel, and the
// panel on the right (white while none is drawn).
inline constexpr int kWideWidth = kScreenWidth + kPanelWidth;
std::vector<std::uint8_t> WidePicture(const Frame& screen, const std::vector<std::uint8_t>& panel);

}  // namespace tensavg
