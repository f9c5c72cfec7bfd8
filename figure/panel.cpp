// The live view's panel, in pixels of a 640 x 480 picture: the statistics as
// text on the left, a small net of the mean axes and their confidence regions
// on the right, and a small Pj-T diagram under it. Light on dark, like the
// screen beside it, but in colours of its own.
#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "figure/drawing.h"
#include "figure/figure_module.h"

namespace tensavg::figure {
namespace {

// Row i is drawn at y = 30 + 19 * i. PanelRows makes at most 18 rows, so the last sits at y = 353
// of 480; count again when adding rows.
constexpr double kTextX = 16, kTextTop = 30, kLead = 19, kFont = 13;

// Starts from the default Style that the publication figure uses, so a field not set here keeps
// the figure's value, here read as pixels instead of points.
Style PanelStyle() {
  Style s;
  s.stroke = 1.0;
  s.thinStroke = 0.6;
  s.symbol = 5;
  s.meanSymbol = 10;
  s.font = 10;
  s.labelFont = 12;
  s.ink = {0.90, 0.90, 0.88};
  s.grey = {0.50, 0.50, 0.52};
  s.gridInk = {0.32, 0.33, 0.38};
  s.background = {0.07, 0.08, 0.11};
  s.ellipseInk = {1.0, 0.85, 0.25};
  s.curveInk = {0.55, 0.55, 0.6};
  s.axisInk = {{{1.0, 0.35, 0.35}, {0.35, 0.85, 0.40}, {0.40, 0.62, 1.0}}};
  s.meanInk = {1.0, 0.62, 0.15};
  return s;
}

// The rows in screen order. The site must stay first, since DrawPanel sets row 0 apart from the
// rest; blocks whose optional data is absent are left out and later rows move up.
std::vector<std::string> PanelRows(const FigureData& d, const PanelStatistics& st) {
  std::vector<std::string> rows;
  rows.push_back("Sítio " + d.site);
  std::string count =
      "n = " + std::to_string(d.selectedCount) + " de " + std::to_string(d.sampleCount);
  if (d.undefinedCount > 0) count += "  (" + std::to_string(d.undefinedCount) + " indefinidas)";
  rows.push_back(count);
  rows.push_back("kmean = " + FormatValue(d.caption.kmean, 5));
  if (d.mean) {
    const FigureShape& s = d.mean->shape;
    rows.push_back("k1/k2 = " + FormatValue(s.k1k2, 5) + "   k2/k3 = " + FormatValue(s.k2k3, 5));
    // The middle axis cancels in the product: 1.02 * 1.03 gives k1/k3 = 1.0506.
    rows.push_back("k1/k3 = " + FormatValue(s.k1k2 * s.k2k3, 5));
    rows.push_back("Pj = " + FormatValue(s.pj, 5) + "   T = " + FormatValue(s.t, 4));
  }
  if (st.hext) {
    const FigureHextTests& h = *st.hext;
    // An empty row still takes a full line step, which makes the gap between blocks.
    rows.push_back("");
    rows.push_back("Hext (" + std::to_string(h.degreesOfFreedom) +
                   " g.l.)  sigma = " + FormatValue(h.sigma, 4));
    rows.push_back("F = " + FormatValue(h.f, 4) + "   (crit. " + FormatValue(h.fCritical, 4) + ")");
    rows.push_back("F12 = " + FormatValue(h.f12, 4) + "   F23 = " + FormatValue(h.f23, 4));
    rows.push_back("   (crit. " + FormatValue(h.f12Critical, 4) + ")");
    rows.push_back("e12 = " + FormatValue(h.e12, 3) + "  e13 = " + FormatValue(h.e13, 3) +
                   "  e23 = " + FormatValue(h.e23, 3));
  }
  if (st.bootstrap) {
    static const char* const names[] = {"K1", "K2", "K3"};
    rows.push_back("");
    rows.push_back("Bootstrap (" + std::to_string(st.resamples) + ")");
    for (int axis = 0; axis < 3; ++axis) {
      const FigureBootstrapAxis& b = (*st.bootstrap)[axis];
      rows.push_back(std::string(names[axis]) + ":  zeta = " + FormatValue(b.zeta, 3) +
                     "  eta = " + FormatValue(b.eta, 3));
    }
  }
  if (!d.caption.ellipseKind.empty())
    rows.push_back("Elipses: " + d.caption.ellipseKind + " " +
                   FormatValue(d.caption.confidenceLevel, 3) + " %");
  return rows;
}

// Draws on a cairo surface of its own, then repacks it into `rgb`, which must hold width * height
// * 3 bytes: 921600 for 640 x 480.
void DrawPanel(const FigureData& d, const PanelStatistics& st, std::uint8_t* rgb) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPanelWidth, kPanelHeight);
  cairo_t* cr = cairo_create(surface);
  const Style style = PanelStyle();
  SetColour(cr, style.background);
  cairo_paint(cr);
  SetColour(cr, style.ink);
  const std::vector<std::string> rows = PanelRows(d, st);
  for (std::size_t i = 0; i < rows.size(); ++i)
    DrawText(cr, kTextX, kTextTop + i * kLead, rows[i], kFont, Align::kLeft, i == 0);
  // The net spans x 372 to 608 and y 32 to 268; the diagram's frame starts at y = 310 and ends at
  // 435, which leaves room for labels between and below them.
  DrawNet(cr, d, 490, 150, 118, style, false);
  DrawPjT(cr, d, Box{400, 310, 220, 125}, style);
  cairo_destroy(cr);
  // Pending drawing must reach the surface's memory before the pixels are read directly.
  cairo_surface_flush(surface);
  // RGB24 keeps each pixel in a native-endian 32-bit word, 0x00RRGGBB.
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  // Cairo's rows are stride bytes apart, which may be more than 4 * width, while the output rows
  // are packed without padding.
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < kPanelHeight; ++y) {
    for (int x = 0; x < kPanelWidth; ++x) {
      std::uint32_t word;
      std::memcpy(&word, pixels + y * stride + 4 * x, 4);
      // Pixel x = 10, y = 2 goes to byte 3 * (2 * 640 + 10) = 3870; a word 0x00FF8000 is stored
      // there as 255, 128, 0.
      std::uint8_t* out = rgb + 3 * (y * kPanelWidth + x);
      out[0] = static_cast<std::uint8_t>(word >> 16);
      out[1] = static_cast<std::uint8_t>(word >> 8);
      out[2] = static_cast<std::uint8_t>(word);
    }
  }
  // Only now, because `pixels` points into the surface's own memory.
  cairo_surface_destroy(surface);
}

}  // namespace
}  // namespace tensavg::figure

// The exported name must match TENSAVG_PANEL_DRAW_SYMBOL. On success `error` is left untouched.
extern "C" __attribute__((visibility("default"))) int tensavg_draw_panel_v1(
    const tensavg::FigureData* data, const tensavg::PanelStatistics* stats, std::uint8_t* rgb,
    char* error, std::size_t errorSize) {
  // Checked before any drawing, so on a font failure `rgb` keeps its old contents.
  const std::string& problem = tensavg::figure::FontProblem();
  if (!problem.empty()) {
    const std::string message = "cannot draw the statistics panel: " + problem;
    const std::size_t n = std::min(message.size(), errorSize - 1);
    std::memcpy(error, message.data(), n);
    error[n] = '\0';
    return 1;
  }
  tensavg::figure::DrawPanel(*data, *stats, rgb);
  return 0;
}
