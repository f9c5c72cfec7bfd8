/*
 * Paints a stereonet of sample axes with their mean, its legend and two shape diagrams onto a
 * cairo context, and formats numbers and text for them. Data flows from directions through
 * ProjectAxis or ProjectCurve to net points, then through OnPage to page coordinates; the diagrams
 * instead choose a Scale from the data and map values through Axes. The helpers share the
 * context's current path: shape helpers only append to it, and a later fill or stroke paints and
 * clears it, so each layer has to be painted before the next begins. Later layers cover earlier
 * ones, which puts the mean above the samples and the samples above the frame.
 */
#include "figure/drawing.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

#include "figure/sphere.h"

namespace tensavg::figure {
namespace {

// Used both for the fontconfig check and for cairo's font selection, so FontProblem speaks of the
// very family that TextWidth selects.
constexpr const char* kFontFamily = "DejaVu Sans";
constexpr double kDegree = std::numbers::pi / 180.0;
// Points along a confidence ellipse: smooth at any size the figure is drawn.
constexpr int kEllipsePoints = 180;

// Returns an empty text when fontconfig resolves the family to itself, else a message for the
// user. The two substitution calls have to come before FcFontMatch, which expects a pattern
// already completed by them.
std::string FindFontProblem() {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kFontFamily));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string problem;
  FcChar8* family = nullptr;
  // Fontconfig answers with the nearest font it has when the wanted one is absent, so a match
  // alone proves nothing; the family name it returns is compared as well.
  if (!match || FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch ||
      std::string(reinterpret_cast<const char*>(family)) != kFontFamily) {
    problem =
        std::string("the font ") + kFontFamily + " is not installed (Debian's fonts-dejavu-core)";
  }
  // The family string belongs to the match pattern, so the match is released only after the
  // comparison.
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return problem;
}

// The length of the well-formed UTF-8 sequence at text[i], 0 when there is
// none (a stray continuation byte, an overlong form, a surrogate, a cut end).
std::size_t Utf8Length(const std::string& text, std::size_t i) {
  // Past the end of the text this gives 0, which lies outside every continuation range, so a
  // sequence cut off by the end fails the checks below without a bounds test of its own.
  const auto byte = [&](std::size_t k) {
    return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
  };
  const unsigned lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  // Lead bytes C0 and C1 could only begin overlong forms, so two-byte sequences start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The second byte's range is narrowed for four leads: E0 below A0 and F0 below 90 would be
    // overlong, ED above 9F would be a surrogate, and F4 above 8F would exceed U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

// Cairo takes UTF-8 only, and names come from files that may be Latin-1:
// well-formed UTF-8 is kept, every other byte is read as a Latin-1 letter.
// (Written here as no library at hand converts text of mixed encodings.)
std::string AsUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8Length(text, i);
    if (length > 0) {
      out.append(text, i, length);
      i += length;
    } else {
      // Only bytes from 0x80 up arrive here, since ASCII has length 1, so two output bytes are
      // always right. For example E9 (é) gives C0|3 = C3 and 80|29 = A9.
      const unsigned char c = static_cast<unsigned char>(text[i++]);
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// (x, y) on the page of a net point.
struct Page {
  double x, y;
};
// Net coordinates are in units of the radius with y upwards, while cairo's y grows downwards,
// hence the minus sign for y.
Page OnPage(NetXY p, double cx, double cy, double radius) {
  return {cx + radius * p.x, cy - radius * p.y};
}

// Appends the symbol of one axis, centred on (x, y), to the current path without painting it: a
// square for 0, a triangle for 1, a circle for any other value. The caller fills or strokes, so
// many symbols can be gathered and painted together.
void SymbolPath(cairo_t* cr, int axis, double x, double y, double size) {
  switch (axis) {
    case 0:
      cairo_rectangle(cr, x - size / 2, y - size / 2, size, size);
      break;
    case 1: {
      // Equilateral, its centroid on the point; a side of 1.25 size gives
      // about the ink of the square.
      const double side = 1.25 * size, h = side * std::sqrt(3.0) / 2;
      // The centroid lies a third of the height above the base, so the apex is 2h/3 above the
      // point and the base h/3 below it. With size 10 the side is 12.5 and h about 10.8, giving
      // 7.2 above and 3.6 below.
      cairo_move_to(cr, x, y - 2 * h / 3);
      cairo_line_to(cr, x + side / 2, y + h / 3);
      cairo_line_to(cr, x - side / 2, y + h / 3);
      cairo_close_path(cr);
      break;
    }
    default:
      // Without a new subpath, cairo_arc would draw a line from the current point, the previous
      // symbol's, to the start of this circle.
      cairo_new_sub_path(cr);
      cairo_arc(cr, x, y, 0.58 * size, 0, 2 * std::numbers::pi);
      cairo_close_path(cr);
  }
}

// Appends the line to the current path and leaves the stroking to the caller; fewer than two
// points add nothing.
void DrawPolyline(cairo_t* cr, const std::vector<NetXY>& points, double cx, double cy,
                  double radius, bool closed) {
  if (points.size() < 2) return;
  const Page first = OnPage(points[0], cx, cy, radius);
  cairo_move_to(cr, first.x, first.y);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Page p = OnPage(points[i], cx, cy, radius);
    cairo_line_to(cr, p.x, p.y);
  }
  if (closed) cairo_close_path(cr);
}

void DrawFrame(cairo_t* cr, const FigureData& data, double cx, double cy, double radius,
               const Style& style) {
  cairo_set_line_width(cr, style.thinStroke);
  SetColour(cr, style.gridInk);
  if (data.grid) {
    for (int inc = 10; inc < 90; inc += 10) {
      // The circle's radius is found by projecting one direction of this inclination at
      // declination 0, where the net's y is the whole distance from the centre. The grid thus
      // follows whatever projection ProjectAxis applies to the data.
      const double r = radius * ProjectAxis(FigureDirection{0, double(inc)}).y;
      cairo_new_sub_path(cr);
      cairo_arc(cr, cx, cy, r, 0, 2 * std::numbers::pi);
    }
    for (int dec = 0; dec < 360; dec += 10) {
      const double s = std::sin(dec * kDegree), c = std::cos(dec * kDegree);
      // Only the four cardinal lines run to the centre; the others stop at the 80 degree circle,
      // so that 36 lines do not merge into a blot there.
      const double inner = dec % 90 == 0 ? 0 : radius * ProjectAxis(FigureDirection{0, 80}).y;
      // Declination runs clockwise from the top of the page, so sine goes with x and cosine with
      // minus y: declination 90 lands on the right.
      cairo_move_to(cr, cx + inner * s, cy - inner * c);
      cairo_line_to(cr, cx + radius * s, cy - radius * c);
    }
    cairo_stroke(cr);
  }
  SetColour(cr, style.ink);
  cairo_set_line_width(cr, style.stroke);
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, radius, 0, 2 * std::numbers::pi);
  cairo_close_path(cr);
  cairo_stroke(cr);
  if (!data.grid) {
    // Ticks every 10 degrees of declination, longer at the cardinal points.
    for (int dec = 0; dec < 360; dec += 10) {
      const double s = std::sin(dec * kDegree), c = std::cos(dec * kDegree);
      const double length = (dec % 90 == 0 ? 0.06 : 0.03) * radius;
      cairo_move_to(cr, cx + radius * s, cy - radius * c);
      cairo_line_to(cr, cx + (radius - length) * s, cy - (radius - length) * c);
    }
    const double cross = 0.03 * radius;
    cairo_move_to(cr, cx - cross, cy);
    cairo_line_to(cr, cx + cross, cy);
    cairo_move_to(cr, cx, cy - cross);
    cairo_line_to(cr, cx, cy + cross);
    cairo_stroke(cr);
  }
  // The N mark: a tick outside the circle and the letter above it.
  cairo_move_to(cr, cx, cy - radius);
  cairo_line_to(cr, cx, cy - radius - 0.05 * radius);
  cairo_stroke(cr);
  DrawText(cr, cx, cy - radius - 0.05 * radius - 0.25 * style.labelFont, "N", style.labelFont,
           Align::kCentre, true);
}

// Draws either the selected or the unselected samples; the caller chooses the order of the two.
// The path must be empty on entry, as the first fill or stroke takes in whatever it holds.
void DrawSampleSymbols(cairo_t* cr, const FigureData& data, double cx, double cy, double radius,
                       const Style& style, bool selected) {
  // Goes from the last axis to the first, so that symbols of axis 0 end up on top where they
  // overlap. All symbols of one axis form one path, painted in a single step.
  for (int axis = 2; axis >= 0; --axis) {
    for (const FigureSample& s : data.samples) {
      if (s.selected != selected) continue;
      const Page p = OnPage(ProjectAxis(s.axes[axis]), cx, cy, radius);
      SymbolPath(cr, axis, p.x, p.y, style.symbol);
    }
    if (selected) {
      SetColour(cr, style.axisInk[axis]);
      // The fill keeps the path for the background-coloured outline, which parts overlapping
      // symbols; the stroke after it clears the path for the next axis.
      cairo_fill_preserve(cr);
      SetColour(cr, style.background);
      cairo_set_line_width(cr, 0.6 * style.thinStroke);
      cairo_stroke(cr);
    } else {
      SetColour(cr, style.grey);
      cairo_set_line_width(cr, style.thinStroke);
      cairo_stroke(cr);
    }
  }
}

void DrawEllipses(cairo_t* cr, const FigureMean& mean, double cx, double cy, double radius,
                  const Style& style) {
  for (const std::optional<FigureEllipse>& e : mean.ellipses) {
    if (!e) continue;
    const bool closed = true;
    const auto pieces = ProjectCurve(EllipsePoints(*e, kEllipsePoints), closed);
    // ProjectCurve may return a curve in several pieces. Only a curve left in one piece is closed,
    // as closing a part would draw a chord across the net.
    for (const auto& piece : pieces) DrawPolyline(cr, piece, cx, cy, radius, pieces.size() == 1);
  }
  // A light halo first keeps the line readable over a cloud of samples.
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  SetColour(cr, style.background);
  cairo_set_line_width(cr, 3 * style.stroke);
  // The ellipses share one path, so all halos are painted before any line, and the halo of one
  // ellipse cannot cut the line of another.
  cairo_stroke_preserve(cr);
  SetColour(cr, style.ellipseInk);
  cairo_set_line_width(cr, 1.5 * style.stroke);
  cairo_stroke(cr);
  // Back to cairo's default join, so that the mean symbols drawn next keep sharp corners.
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
}

void DrawMeanSymbols(cairo_t* cr, const FigureMean& mean, double cx, double cy, double radius,
                     const Style& style) {
  for (int axis = 0; axis < 3; ++axis) {
    const Page p = OnPage(ProjectAxis(mean.axes[axis]), cx, cy, radius);
    SymbolPath(cr, axis, p.x, p.y, style.meanSymbol);
    // Half of each stroke falls outside the shape: the halo reaches 1.5 strokes out and the ink
    // outline 0.75, which leaves a light rim of 0.75 strokes around the symbol.
    SetColour(cr, style.background);
    cairo_set_line_width(cr, 3 * style.stroke);
    cairo_stroke_preserve(cr);
    SetColour(cr, style.axisInk[axis]);
    cairo_fill_preserve(cr);
    SetColour(cr, style.ink);
    cairo_set_line_width(cr, 1.5 * style.stroke);
    cairo_stroke(cr);
  }
}

// The diagrams' axes: from `low` to an upper bound a little above `high`,
// ticks at a round step.
struct Scale {
  double low = 0, high = 1, step = 0.5;
  int decimals = 1;
};

// Takes the first step of the form 1, 2, 2.5, 5 or 10 times a power of ten that cuts the span into
// at most five. For 1 to 1.12 the span is 0.12 and the power 0.01; 0.01 and 0.02 give 12 and 6
// parts, 0.025 gives 4.8 and is taken. The upper bound becomes 1 + 5 * 0.025 = 1.125.
Scale ChooseScale(double low, double high) {
  // The lower limit on the span keeps the logarithm finite when high equals low or lies below it.
  const double span = std::max(high - low, 1e-3);
  const double raw = span / 4;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    step = m * power;
    if (span / step <= 5) break;
  }
  Scale s;
  s.low = low;
  s.step = step;
  // The extra 4 percent keeps the largest value off the frame, and rounding up to whole steps puts
  // a tick on the upper end.
  s.high = low + std::ceil(span * 1.04 / step) * step;
  // The small addition keeps a power of ten such as 0.1 from falling one decade lower through
  // rounding in log10. Steps of 10 and more would give a negative count, hence the maximum with 0.
  s.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  // A step of 2.5 units in the last decimal needs one more: 0.025 has two decimals by the line
  // above and gets three, so its ticks read 1.000, 1.025, 1.050.
  if (std::fabs(step / std::pow(10.0, -s.decimals) - 2.5) < 1e-9) ++s.decimals;
  return s;
}

std::string TickLabel(double v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// Ties the value ranges to a box on the page. At maps linearly and turns y over, so low values sit
// at the bottom: T = 0 on a range of -1 to 1 falls at half the height.
struct Axes {
  Box area;
  Scale x, y;
  Page At(double vx, double vy) const {
    return {area.x + (vx - x.low) / (x.high - x.low) * area.width,
            area.y + area.height - (vy - y.low) / (y.high - y.low) * area.height};
  }
  bool Inside(double vx, double vy) const {
    return std::isfinite(vx) && std::isfinite(vy) && vx >= x.low && vx <= x.high && vy >= y.low &&
           vy <= y.high;
  }
};

void DrawAxes(cairo_t* cr, const Axes& axes, const std::string& xLabel, const std::string& yLabel,
              const Style& style) {
  const Box& a = axes.area;
  SetColour(cr, style.ink);
  cairo_set_line_width(cr, style.stroke);
  cairo_rectangle(cr, a.x, a.y, a.width, a.height);
  const double tick = 0.4 * style.font;
  // Labels are collected here and drawn after the stroke, because DrawText clears the current path
  // and would discard the frame and ticks gathered so far.
  std::vector<std::pair<Page, std::string>> xLabels, yLabels;
  for (int i = 0;; ++i) {
    // Computed from the index rather than by repeated addition, so rounding errors do not build
    // up; the tolerance in the next test keeps the last tick when it lands a hair beyond the upper
    // bound.
    const double v = axes.x.low + i * axes.x.step;
    if (v > axes.x.high + 1e-9) break;
    const Page p = axes.At(v, axes.y.low);
    cairo_move_to(cr, p.x, p.y);
    cairo_line_to(cr, p.x, p.y - tick);
    xLabels.emplace_back(p, TickLabel(v, axes.x.decimals));
  }
  for (int i = 0;; ++i) {
    const double v = axes.y.low + i * axes.y.step;
    if (v > axes.y.high + 1e-9) break;
    const Page p = axes.At(axes.x.low, v);
    cairo_move_to(cr, p.x, p.y);
    cairo_line_to(cr, p.x + tick, p.y);
    yLabels.emplace_back(p, TickLabel(v, axes.y.decimals));
  }
  cairo_stroke(cr);
  // Every tick of x is labelled where the labels keep a blank between them,
  // else every second one, from the first.
  double widest = 0;
  for (const auto& label : xLabels)
    widest = std::max(widest, TextWidth(cr, label.second, style.font));
  const double spacing = xLabels.size() > 1 ? xLabels[1].first.x - xLabels[0].first.x : a.width;
  // With a font of 10 and a widest label of 28, the need is 28 + 6 = 34; ticks 30 apart are then
  // labelled at every second one.
  const std::size_t every = widest + 0.6 * style.font > spacing ? 2 : 1;
  for (std::size_t i = 0; i < xLabels.size(); i += every) {
    const auto& [p, text] = xLabels[i];
    DrawText(cr, p.x, p.y + 1.3 * style.font, text, style.font, Align::kCentre);
  }
  for (const auto& [p, text] : yLabels)
    DrawText(cr, p.x - 0.4 * style.font, p.y + 0.35 * style.font, text, style.font, Align::kRight);
  DrawText(cr, a.x + a.width / 2, a.y + a.height + 2.5 * style.font, xLabel, style.labelFont,
           Align::kCentre);
  // The label is turned a quarter left to read upwards. The restore undoes the shift and rotation,
  // which would otherwise apply to everything drawn afterwards.
  cairo_save(cr);
  cairo_translate(cr, a.x - 3.4 * style.font, a.y + a.height / 2);
  cairo_rotate(cr, -std::numbers::pi / 2);
  DrawText(cr, 0, 0, yLabel, style.labelFont, Align::kCentre);
  cairo_restore(cr);
}

// The samples (small circles) and the mean (a larger diamond) at (x, y) of
// each; the values outside the axes' ranges are left out.
template <class Value>
void DrawPoints(cairo_t* cr, const FigureData& data, const Axes& axes, const Style& style,
                Value value) {
  // The clip trims symbols that lie on the edge of the range, so none spills over the frame; it
  // lasts until the restore at the end.
  cairo_save(cr);
  cairo_rectangle(cr, axes.area.x, axes.area.y, axes.area.width, axes.area.height);
  cairo_clip(cr);
  const double r = 0.33 * style.symbol;
  // Unselected samples come first, so the selected ones cover them.
  for (bool selected : {false, true}) {
    for (const FigureSample& s : data.samples) {
      if (s.selected != selected) continue;
      // `value` turns a shape into its (x, y) pair, which lets both diagrams share this code.
      const auto [vx, vy] = value(s.shape);
      if (!axes.Inside(vx, vy)) continue;
      const Page p = axes.At(vx, vy);
      cairo_new_sub_path(cr);
      cairo_arc(cr, p.x, p.y, r, 0, 2 * std::numbers::pi);
    }
    cairo_set_line_width(cr, style.thinStroke);
    if (selected) {
      SetColour(cr, style.ink);
      cairo_fill(cr);
    } else {
      SetColour(cr, style.grey);
      cairo_stroke(cr);
    }
  }
  if (data.mean) {
    const auto [vx, vy] = value(data.mean->shape);
    if (axes.Inside(vx, vy)) {
      const Page p = axes.At(vx, vy);
      const double h = 0.6 * style.meanSymbol;
      cairo_move_to(cr, p.x, p.y - h);
      cairo_line_to(cr, p.x + h, p.y);
      cairo_line_to(cr, p.x, p.y + h);
      cairo_line_to(cr, p.x - h, p.y);
      cairo_close_path(cr);
      SetColour(cr, style.background);
      cairo_set_line_width(cr, 3 * style.stroke);
      cairo_stroke_preserve(cr);
      SetColour(cr, style.meanInk);
      cairo_fill_preserve(cr);
      SetColour(cr, style.ink);
      cairo_set_line_width(cr, 1.5 * style.stroke);
      cairo_stroke(cr);
    }
  }
  cairo_restore(cr);
}

// The largest finite value of one shape parameter over the samples and the
// mean, at least `floor`.
template <class Value>
double LargestValue(const FigureData& data, double floor, Value value) {
  // Unselected samples count too, so the axis also has room for the grey points. The floor keeps
  // the range from shrinking to nothing when values are tiny or none is finite.
  double high = floor;
  for (const FigureSample& s : data.samples)
    if (std::isfinite(value(s.shape))) high = std::max(high, value(s.shape));
  if (data.mean && std::isfinite(value(data.mean->shape)))
    high = std::max(high, value(data.mean->shape));
  return high;
}

}  // namespace

// Empty when the font is there. The lookup runs once per process, also when several threads ask at
// the same time, so a font installed while the program runs is not noticed.
const std::string& FontProblem() {
  static std::once_flag once;
  static std::string problem;
  std::call_once(once, [] { problem = FindFontProblem(); });
  return problem;
}

void SetColour(cairo_t* cr, const Colour& c) {
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

// Also leaves the font face and size set on the context, which DrawText depends on. The width is
// the advance, not the inked extent, so blanks at the end count.
double TextWidth(cairo_t* cr, const std::string& text, double size, bool bold) {
  cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, AsUtf8(text).c_str(), &extents);
  return extents.x_advance;
}

void DrawText(cairo_t* cr, double x, double y, const std::string& text, double size, Align align,
              bool bold) {
  // Needed for left-aligned text as well, since this call selects the font that cairo_show_text
  // uses.
  const double width = TextWidth(cr, text, size, bold);
  const double start = align == Align::kLeft     ? x
                       : align == Align::kCentre ? x - width / 2
                                                 : x - width;
  cairo_move_to(cr, start, y);
  cairo_show_text(cr, AsUtf8(text).c_str());
  // Showing text leaves a current point after the last letter, from which a following arc would
  // draw a line. Clearing it also drops any path the caller had under way, so paths must be
  // painted before text is drawn.
  cairo_new_path(cr);
}

// Paints from the back to the front: frame, curves, unselected samples, selected samples, then the
// mean with its ellipses. With `samples` false only the sample symbols are left out. The caller's
// line and colour settings are restored at the end.
void DrawNet(cairo_t* cr, const FigureData& data, double cx, double cy, double radius,
             const Style& style, bool samples) {
  cairo_save(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  DrawFrame(cr, data, cx, cy, radius, style);
  SetColour(cr, style.curveInk);
  cairo_set_line_width(cr, style.thinStroke);
  for (const FigureCurve& curve : data.curves) {
    std::vector<Vec> points;
    for (const FigureDirection& d : curve.points) points.push_back(ToVector(d));
    const auto pieces = ProjectCurve(points, curve.closed);
    for (const auto& piece : pieces)
      DrawPolyline(cr, piece, cx, cy, radius, curve.closed && pieces.size() == 1);
  }
  cairo_stroke(cr);
  if (samples) {
    DrawSampleSymbols(cr, data, cx, cy, radius, style, false);
    DrawSampleSymbols(cr, data, cx, cy, radius, style, true);
  }
  if (data.mean) {
    DrawEllipses(cr, *data.mean, cx, cy, radius, style);
    DrawMeanSymbols(cr, *data.mean, cx, cy, radius, style);
  }
  cairo_restore(cr);
}

// `y` is the baseline of the text; the symbols are centred 0.35 of the font size above it, about
// the middle of the letters. `x` is advanced past each entry by its measured width, so the entries
// follow one another whatever the font size.
void DrawNetLegend(cairo_t* cr, double x, double y, const Style& style) {
  static const char* const names[] = {"K1", "K2", "K3"};
  for (int axis = 0; axis < 3; ++axis) {
    SymbolPath(cr, axis, x + style.symbol / 2, y - 0.35 * style.font, 1.3 * style.symbol);
    SetColour(cr, style.axisInk[axis]);
    cairo_fill(cr);
    SetColour(cr, style.ink);
    DrawText(cr, x + 1.6 * style.symbol, y, names[axis], style.font, Align::kLeft);
    x += 1.6 * style.symbol + TextWidth(cr, names[axis], style.font) + style.font;
  }
  DrawText(cr, x, y, "large: site mean", style.font, Align::kLeft);
}

void DrawPjT(cairo_t* cr, const FigureData& data, const Box& area, const Style& style) {
  const auto pj = [](const FigureShape& s) { return s.pj; };
  // Pj starts at 1 and its axis reaches at least 1.05, while T keeps its fixed range of -1 to 1,
  // so figures of different sites compare directly in T.
  Axes axes{area, ChooseScale(1.0, LargestValue(data, 1.05, pj)), Scale{-1, 1, 0.5, 1}};
  DrawAxes(cr, axes, "Pj", "T", style);
  // T = 0 parts the oblate (above) from the prolate (below) shapes.
  SetColour(cr, style.gridInk);
  cairo_set_line_width(cr, style.thinStroke);
  const Page left = axes.At(axes.x.low, 0), right = axes.At(axes.x.high, 0);
  cairo_move_to(cr, left.x, left.y);
  cairo_line_to(cr, right.x, right.y);
  cairo_stroke(cr);
  // Points are drawn last so that they cover the dividing line.
  DrawPoints(cr, data, axes, style, [](const FigureShape& s) { return std::pair(s.pj, s.t); });
}

void DrawFlinn(cairo_t* cr, const FigureData& data, const Box& area, const Style& style) {
  // One range for both axes, so that the line of equal L and F is the
  // diagonal.
  const double high =
      std::max(LargestValue(data, 1.02, [](const FigureShape& s) { return s.k1k2; }),
               LargestValue(data, 1.02, [](const FigureShape& s) { return s.k2k3; }));
  const Scale scale = ChooseScale(1.0, high);
  Axes axes{area, scale, scale};
  DrawAxes(cr, axes, "F = k2/k3", "L = k1/k2", style);
  SetColour(cr, style.gridInk);
  cairo_set_line_width(cr, style.thinStroke);
  const Page a = axes.At(scale.low, scale.low), b = axes.At(scale.high, scale.high);
  cairo_move_to(cr, a.x, a.y);
  cairo_line_to(cr, b.x, b.y);
  cairo_stroke(cr);
  // The pair is (x, y), so k2/k3 comes first, in keeping with the axis labels; swapping the two
  // would mirror the points about the diagonal.
  DrawPoints(cr, data, axes, style, [](const FigureShape& s) { return std::pair(s.k2k3, s.k1k2); });
}

// `digits` counts significant digits. With 3 of them 0.012 gives "0.012", while 0.0012 gives
// "1.20E-03": the E form takes digits - 1 because one digit stands before the point. Values that
// are not finite give "-".
std::string FormatValue(double v, int digits) {
  if (!std::isfinite(v)) return "-";
  char text[48];
  // Susceptibilities are small: 3.517E-04 reads better than 0.0003517.
  const double size = std::fabs(v);
  // Zero is kept out of the E form and prints as a plain 0.
  if (size != 0 && (size < 1e-2 || size >= 1e6))
    std::snprintf(text, sizeof text, "%.*E", digits - 1, v);
  else
    std::snprintf(text, sizeof text, "%.*g", digits, v);
  return text;
}

}  // namespace tensavg::figure
