// The pieces both pictures of the module are made of (the publication figure
// and the live panel): the net, the Pj-T and Flinn diagrams and text, drawn
// with cairo in the user units of the caller's surface (points for a figure,
// pixels for the panel), so one routine serves every size.
#pragma once

#include <cairo.h>

#include <array>
#include <string>

#include "figure/figure_data.h"

namespace tensavg::figure {

struct Colour {
  double r = 0, g = 0, b = 0;
};

// Sizes in user units and colours of one picture.
struct Style {
  double stroke = 0.5;       // frames, axes, ticks
  double thinStroke = 0.25;  // grid, the program's curves, deselected symbols
  double symbol = 3.2;       // a sample's symbol: square side, triangle and circle about as large
  double meanSymbol = 7.0;
  double font = 7.0;       // tick labels and legend
  double labelFont = 8.0;  // axis labels, the N mark
  Colour ink{0, 0, 0};
  Colour grey{0.62, 0.62, 0.62};
  Colour gridInk{0.82, 0.82, 0.82};
  Colour background{1, 1, 1};
  Colour ellipseInk{0, 0, 0};
  Colour curveInk{0.45, 0.45, 0.45};
  std::array<Colour, 3> axisInk{{{0.84, 0.11, 0.13}, {0.10, 0.58, 0.16}, {0.12, 0.32, 0.80}}};
  Colour meanInk{0.92, 0.45, 0.0};  // the mean in the diagrams
};

struct Box {
  double x = 0, y = 0, width = 0, height = 0;  // top-left corner, y downwards
};

enum class Align { kLeft, kCentre, kRight };

// The font of every letter drawn, "DejaVu Sans" through fontconfig; empty
// when it is found, otherwise the reason (checked once per process).
const std::string& FontProblem();

void SetColour(cairo_t* cr, const Colour& c);
// Text whose baseline starts, centres or ends at (x, y).
void DrawText(cairo_t* cr, double x, double y, const std::string& text, double size, Align align,
              bool bold = false);
double TextWidth(cairo_t* cr, const std::string& text, double size, bool bold = false);

// The net in the circle of centre (cx, cy) and `radius`: primitive circle,
// N mark, ticks or grid, the curves, the samples, the ellipses and the mean.
// `samples` false leaves the samples out (the live panel's small net).
void DrawNet(cairo_t* cr, const FigureData& data, double cx, double cy, double radius,
             const Style& style, bool samples);
// A row of the three symbols with their names, starting at (x, y) (baseline).
void DrawNetLegend(cairo_t* cr, double x, double y, const Style& style);

// The diagrams in their plot area (the axes' labels and tick labels lie
// outside it, to the left and below).
void DrawPjT(cairo_t* cr, const FigureData& data, const Box& area, const Style& style);
void DrawFlinn(cairo_t* cr, const FigureData& data, const Box& area, const Style& style);

// A number for the caption and the panel: `digits` significant digits, "-"
// when undefined.
std::string FormatValue(double v, int digits);

}  // namespace tensavg::figure
