/*
 * Keeps the side panel in step with the screen and joins the two into one picture. MakeWideView
 * fixes the settings once from the options, RedrawWidePanel recomputes the site and draws into
 * view.panel, and WidePicture sets those bytes beside the screen's pixels.
 */
#include "app/wide_view.h"

#include <algorithm>
#include <filesystem>

#include "app/options.h"

namespace tensavg {

// WidePicture copies one panel row for each screen row, so unequal heights would misplace or
// overrun the copy.
static_assert(kPanelHeight == kScreenHeight, "the panel stands beside the screen");

std::unique_ptr<WideView> MakeWideView(const Options& o) {
  if (!o.wide) return nullptr;
  auto view = std::make_unique<WideView>();
  view->collection = std::filesystem::path(o.dataFile).filename().string();
  view->figure = o.figure;
  // The bootstrap runs for its ellipses, or when resamples are asked for.
  std::optional<BootstrapOptions> bootstrap;
  // Bootstrap ellipses without a count get 1000 resamples. An explicit 0 passes through here, and
  // FigureSiteSettings then drops the bootstrap.
  if (o.figure.ellipses == EllipseKind::Bootstrap || o.bootstrap.value_or(0) > 0) {
    bootstrap = BootstrapOptions{o.bootstrapKind, o.bootstrap.value_or(1000), o.seed};
  }
  view->settings = FigureSiteSettings(o.normalise, bootstrap);
  return view;
}

void RedrawWidePanel(WideView& view, const SiteIdentity& site, const SampleTable& table,
                     const CurveSteps& steps, std::ostream& err) {
  const SiteResult result =
      ComputeSiteResult(table, steps, view.settings, site.position,
                        view.figure.curves ? CurveDetail::Curves : CurveDetail::RangesOnly);
  FigureData data = SiteFigureData(view.collection, site, table, result, view.figure);
  // The panel has room for the net only, whatever layout was chosen for the figures.
  data.layout = FigureLayout::kNetOnly;
  const std::string error =
      view.maker.DrawPanel(data, SitePanelStatistics(result, view.settings), view.panel);
  if (!error.empty() && view.error.empty()) {
    view.error = error;
    err << "tensavg: " << error << '\n';
  }
}

std::vector<std::uint8_t> WidePicture(const Frame& screen, const std::vector<std::uint8_t>& panel) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWideWidth) * kScreenHeight * 3, 0xFF);
  // A panel of another size is not copied, so its area keeps the white fill.
  const bool drawn = panel.size() == static_cast<std::size_t>(kPanelBytes);
  for (int y = 0; y < kScreenHeight; ++y) {
    std::uint8_t* row = rgb.data() + static_cast<std::size_t>(y) * kWideWidth * 3;
    for (int x = 0; x < kScreenWidth; ++x) {
      const Rgb c = kPalette[screen.At(x, y) & 0x0F];
      row[3 * x] = c.r;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.b;
    }
    if (drawn) {
      std::copy_n(panel.data() + static_cast<std::size_t>(y) * kPanelWidth * 3, kPanelWidth * 3,
                  row + kScreenWidth * 3);
    }
  }
  return rgb;
}

}  // namespace tensavg
