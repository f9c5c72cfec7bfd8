// The module's two entry points: the publication figure, laid out in points
// (1/72 inch) on a page 17 cm wide (net, Pj-T and Flinn diagrams side by
// side) or 8 cm wide (the net alone), written as SVG, PDF or PNG; and the
// live view's 640 x 480 panel, laid out in pixels.
#include "figure/figure_module.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "figure/drawing.h"

namespace tensavg::figure {
namespace {

constexpr double kPointsPerCm = 72.0 / 2.54;
constexpr double kWideWidth = 17.0 * kPointsPerCm;
constexpr double kNarrowWidth = 8.0 * kPointsPerCm;
constexpr double kMargin = 8.0;
// PNG figures are drawn at 300 dots per inch, the usual demand of journals.
constexpr double kPngScale = 300.0 / 72.0;
constexpr double kCaptionFont = 7.5;
constexpr double kCaptionLead = 1.3 * kCaptionFont;

void CopyError(const std::string& message, char* error, std::size_t size) {
  if (!error || size == 0) return;
  const std::size_t n = std::min(message.size(), size - 1);
  std::memcpy(error, message.data(), n);
  error[n] = '\0';
}

// The caption's sentences, each kept whole on a line where it fits.
std::vector<std::string> CaptionPieces(const FigureData& d) {
  std::vector<std::string> pieces;
  std::string count = "n = " + std::to_string(d.selectedCount) + " of " +
                      std::to_string(d.sampleCount) + " samples";
  if (d.undefinedCount > 0) count += " (" + std::to_string(d.undefinedCount) + " undefined)";
  pieces.push_back(count + ",");
  pieces.push_back("kmean = " + FormatValue(d.caption.kmean, 4) + ",");
  if (d.mean) {
    pieces.push_back("Pj = " + FormatValue(d.mean->shape.pj, 4) + ",");
    pieces.push_back("T = " + FormatValue(d.mean->shape.t, 3) + ",");
    pieces.push_back("L = " + FormatValue(d.mean->shape.k1k2, 4) + ",");
    pieces.push_back("F = " + FormatValue(d.mean->shape.k2k3, 4) + ",");
  }
  pieces.push_back("normalisation: " +
                   (d.caption.normalisation.empty() ? std::string("-") : d.caption.normalisation) +
                   ".");
  const bool anyEllipse = d.mean && std::any_of(d.mean->ellipses.begin(), d.mean->ellipses.end(),
                                                [](const auto& e) { return e.has_value(); });
  if (anyEllipse && !d.caption.ellipseKind.empty()) {
    pieces.push_back("Ellipses: " + d.caption.ellipseKind + ", " +
                     FormatValue(d.caption.confidenceLevel, 3) + " % confidence.");
  } else {
    pieces.push_back("No confidence ellipses.");
  }
  return pieces;
}

// Greedy filling of lines no wider than `width`: the caption's sentences
// kept whole where they fit, then the note, word by word, from a line of its
// own.
std::vector<std::string> FillLines(cairo_t* cr, const std::vector<std::string>& pieces,
                                   double width) {
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& piece : pieces) {
    const std::string longer = line.empty() ? piece : line + " " + piece;
    if (!line.empty() && TextWidth(cr, longer, kCaptionFont) > width) {
      lines.push_back(line);
      line = piece;
    } else {
      line = longer;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

std::vector<std::string> CaptionLines(cairo_t* cr, const FigureData& d, double width) {
  std::vector<std::string> lines = FillLines(cr, CaptionPieces(d), width);
  for (const std::string& line : FillLines(cr, Words(d.caption.note), width)) lines.push_back(line);
  return lines;
}

struct Layout {
  double width = 0, height = 0;
  double netX = 0, netY = 0, netRadius = 0;
  double legendY = 0;
  Box pjt, flinn;
  double titleY = 0, captionY = 0;
};

Layout MakeLayout(const FigureData& d, int captionLines) {
  Layout l;
  const Style style;
  const double top = kMargin + 1.4 * kCaptionFont;  // the title line
  l.titleY = kMargin + kCaptionFont;
  const double northRoom = 1.6 * style.labelFont;
  if (d.layout == FigureLayout::kNetOnly) {
    l.width = kNarrowWidth;
    l.netRadius = (l.width - 2 * kMargin) / 2 * 0.92;
    l.netX = l.width / 2;
  } else {
    l.width = kWideWidth;
    // Room for each diagram's tick labels (left) and a gap between panels;
    // on the right, for half the last tick label, centred on the frame's edge.
    const double labels = 4.6 * style.font, gap = 3.0 * style.font, right = 1.5 * style.font;
    const double usable = l.width - 2 * kMargin - right;
    const double diagram = (usable - 2 * labels - 2 * gap) * 0.31;
    l.netRadius = (usable - 2 * (labels + gap + diagram)) / 2;
    l.netX = kMargin + l.netRadius;
    const double diagramTop = top + northRoom + l.netRadius - diagram / 2;
    l.pjt = {l.netX + l.netRadius + gap + labels, diagramTop, diagram, diagram};
    l.flinn = {l.pjt.x + diagram + gap + labels, diagramTop, diagram, diagram};
  }
  l.netY = top + northRoom + l.netRadius;
  l.legendY = l.netY + l.netRadius + 1.8 * style.font;
  l.captionY = l.legendY + 1.2 * kCaptionLead;
  l.height = l.captionY + (captionLines - 1) * kCaptionLead + kMargin;
  return l;
}

void DrawFigurePage(cairo_t* cr, const FigureData& d, const Layout& l,
                    const std::vector<std::string>& caption) {
  const Style style;
  SetColour(cr, style.background);
  cairo_paint(cr);
  SetColour(cr, style.ink);
  const std::string title =
      (d.collection.empty() ? std::string() : d.collection + ", ") + "site " + d.site;
  DrawText(cr, kMargin, l.titleY, title, kCaptionFont + 0.5, Align::kLeft, true);
  DrawNet(cr, d, l.netX, l.netY, l.netRadius, style, true);
  DrawNetLegend(cr, l.netX - l.netRadius, l.legendY, style);
  if (d.layout == FigureLayout::kNetAndDiagrams) {
    DrawPjT(cr, d, l.pjt, style);
    DrawFlinn(cr, d, l.flinn, style);
  }
  SetColour(cr, style.ink);
  for (std::size_t i = 0; i < caption.size(); ++i)
    DrawText(cr, kMargin, l.captionY + i * kCaptionLead, caption[i], kCaptionFont, Align::kLeft);
}

// The page's pixels as an 8-bit RGB PNG. Cairo's own writer compresses as
// hard as zlib can, which takes about 50 ms for a 17 cm page at 300 dots per
// inch; libpng's fast mode writes the same pixels several times faster in a
// somewhat larger file.
std::string WritePng(cairo_surface_t* surface, const std::string& path) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  // RGB24 keeps each pixel in a native-endian 32-bit word, 0x00RRGGBB.
  std::vector<png_byte> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    png_byte* out = rgb.data() + static_cast<std::size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x, out += 3) {
      std::uint32_t word;
      std::memcpy(&word, pixels + static_cast<std::size_t>(y) * stride + 4 * x, 4);
      out[0] = static_cast<png_byte>(word >> 16);
      out[1] = static_cast<png_byte>(word >> 8);
      out[2] = static_cast<png_byte>(word);
    }
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return "cannot write the figure " + path + ": " + std::strerror(errno);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  image.flags = PNG_IMAGE_FLAG_FAST;
  const bool encoded =
      png_image_write_to_stdio(&image, file, 0, rgb.data(), width * 3, nullptr) != 0;
  const std::string message = image.message;
  png_image_free(&image);
  const int closeError = std::fclose(file) == 0 ? 0 : errno;
  if (!encoded) return "cannot write the figure " + path + ": " + message;
  if (closeError != 0) return "cannot write the figure " + path + ": " + std::strerror(closeError);
  return {};
}

std::string CairoProblem(cairo_status_t status) {
  return cairo_status_to_string(status);
}

// Draws and writes the figure; empty on success, else the problem.
std::string WriteFigure(const FigureData& d, const std::string& path, FigureFormat format) {
  if (!FontProblem().empty()) return "cannot draw the figure " + path + ": " + FontProblem();

  // The caption's lines decide the page's height, so they are measured first
  // on a scratch surface with the same font metrics.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* measure = cairo_create(scratch);
  const double captionWidth =
      (d.layout == FigureLayout::kNetOnly ? kNarrowWidth : kWideWidth) - 2 * kMargin;
  const std::vector<std::string> caption = CaptionLines(measure, d, captionWidth);
  cairo_destroy(measure);
  cairo_surface_destroy(scratch);
  const Layout layout = MakeLayout(d, static_cast<int>(caption.size()));

  cairo_surface_t* surface = nullptr;
  if (format == FigureFormat::kSvg) {
    surface = cairo_svg_surface_create(path.c_str(), layout.width, layout.height);
    cairo_svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_1);
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PT);
  } else if (format == FigureFormat::kPdf) {
    surface = cairo_pdf_surface_create(path.c_str(), layout.width, layout.height);
  } else {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                         static_cast<int>(std::ceil(layout.width * kPngScale)),
                                         static_cast<int>(std::ceil(layout.height * kPngScale)));
  }
  cairo_t* cr = cairo_create(surface);
  if (format == FigureFormat::kPng) cairo_scale(cr, kPngScale, kPngScale);
  DrawFigurePage(cr, d, layout, caption);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  std::string problem;
  if (status == CAIRO_STATUS_SUCCESS && format == FigureFormat::kPng)
    problem = WritePng(surface, path);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS)
    return "cannot write the figure " + path + ": " + CairoProblem(status);
  return problem;
}

}  // namespace
}  // namespace tensavg::figure

extern "C" __attribute__((visibility("default"))) int tensavg_draw_figure_v2(
    const tensavg::FigureData* data, const char* path, int format, char* error,
    std::size_t errorSize) {
  using tensavg::FigureFormat;
  const std::string problem =
      format == int(FigureFormat::kSvg) || format == int(FigureFormat::kPdf) ||
              format == int(FigureFormat::kPng)
          ? tensavg::figure::WriteFigure(*data, path, static_cast<FigureFormat>(format))
          : "cannot write the figure " + std::string(path) + ": unknown format";
  tensavg::figure::CopyError(problem, error, errorSize);
  return problem.empty() ? 0 : 1;
}
