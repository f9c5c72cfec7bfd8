// The figure as a reader of the file sees it: symbols and ellipses read back
// from the SVG with an XML parser and compared with the equal-area projection
// worked out here, the PDF checked with poppler's tools, the PNG's pixels,
// and the loader's messages.
#include <cairo.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "figure/figure.h"
#include "figure/figure_loader.h"
#include "figure_sites.h"
#include "test_support.h"

namespace tensavg {
namespace {

namespace fs = std::filesystem;
constexpr double kDeg = std::numbers::pi / 180;

// ---- the equal-area projection, written out here on its own ----

struct Point {
  double x = 0, y = 0;
};

// Net coordinates (east, north; primitive radius 1) of an axis.
Point Project(double dec, double inc) {
  if (inc < 0) {
    inc = -inc;
    dec += 180;
  }
  const double r = std::sqrt(2.0) * std::sin((90 - inc) * kDeg / 2);
  return {r * std::sin(dec * kDeg), r * std::cos(dec * kDeg)};
}

std::array<double, 3> Unit(double dec, double inc) {
  return {std::cos(inc * kDeg) * std::cos(dec * kDeg), std::cos(inc * kDeg) * std::sin(dec * kDeg),
          std::sin(inc * kDeg)};
}

// The lower-hemisphere direction (north, east, down) of a net point.
std::array<double, 3> Unproject(Point p) {
  const double rho = std::hypot(p.x, p.y);
  const double theta = 2 * std::asin(std::fmin(1.0, rho / std::sqrt(2.0)));
  if (rho == 0) return {0, 0, 1};
  return {std::sin(theta) * p.y / rho, std::sin(theta) * p.x / rho, std::cos(theta)};
}

double AngleBetween(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  return std::acos(std::fmax(-1.0, std::fmin(1.0, dot))) / kDeg;
}

// The angle between two axes (lines, not directions), 0 to 90 degrees.
double AxialAngle(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  const double angle = AngleBetween(a, b);
  return std::fmin(angle, 180 - angle);
}

// ---- reading the SVG ----

struct SubPath {
  std::vector<Point> points;  // the ends of every segment, the start included
  bool curved = false;
  bool closed = false;
};

struct SvgPath {
  std::map<std::string, std::string> style;
  std::vector<SubPath> subPaths;
  std::string Style(const std::string& key) const {
    const auto it = style.find(key);
    return it == style.end() ? "" : it->second;
  }
};

std::vector<SubPath> ParsePathData(const std::string& d) {
  std::vector<SubPath> out;
  std::istringstream in(d);
  std::string op;
  while (in >> op) {
    if (op == "M") {
      out.emplace_back();
      Point p;
      in >> p.x >> p.y;
      out.back().points.push_back(p);
    } else if (op == "L") {
      Point p;
      in >> p.x >> p.y;
      out.back().points.push_back(p);
    } else if (op == "C") {
      Point c1, c2, p;
      in >> c1.x >> c1.y >> c2.x >> c2.y >> p.x >> p.y;
      out.back().points.push_back(p);
      out.back().curved = true;
    } else if (op == "Z") {
      out.back().closed = true;
    }
  }
  // Cairo ends a closed sub-path with a move to its start: no drawing.
  std::erase_if(out, [](const SubPath& s) { return s.points.size() < 2; });
  return out;
}

void CollectPaths(const tinyxml2::XMLElement* e, std::vector<SvgPath>& out) {
  for (; e; e = e->NextSiblingElement()) {
    const std::string name = e->Name();
    if (name == "defs") continue;  // the glyphs of the text
    if (name == "path") {
      SvgPath path;
      std::istringstream style(e->Attribute("style") ? e->Attribute("style") : "");
      std::string item;
      while (std::getline(style, item, ';')) {
        const std::size_t colon = item.find(':');
        if (colon == std::string::npos) continue;
        std::string key = item.substr(0, colon);
        std::erase(key, ' ');
        path.style[key] = item.substr(colon + 1);
      }
      EXPECT_EQ(e->Attribute("transform"), nullptr) << "paths are drawn in page units";
      path.subPaths = ParsePathData(e->Attribute("d") ? e->Attribute("d") : "");
      out.push_back(path);
    }
    CollectPaths(e->FirstChildElement(), out);
  }
}

struct Svg {
  std::vector<SvgPath> paths;
  int images = 0;
  Point netCentre;
  double netRadius = 0;
  Point OnPage(Point net) const {
    return {netCentre.x + netRadius * net.x, netCentre.y - netRadius * net.y};
  }
  Point OnNet(Point page) const {
    return {(page.x - netCentre.x) / netRadius, (netCentre.y - page.y) / netRadius};
  }
};

Point Centre(const SubPath& s) {
  // A closed polygon or circle: the mean of its distinct vertices.
  std::size_t n = s.points.size();
  if (n > 1 &&
      std::hypot(s.points[0].x - s.points[n - 1].x, s.points[0].y - s.points[n - 1].y) < 1e-9)
    --n;
  Point c;
  for (std::size_t i = 0; i < n; ++i) c = {c.x + s.points[i].x / n, c.y + s.points[i].y / n};
  return c;
}

Svg ReadSvg(const fs::path& file) {
  tinyxml2::XMLDocument doc;
  EXPECT_EQ(doc.LoadFile(file.c_str()), tinyxml2::XML_SUCCESS) << file;
  Svg svg;
  if (!doc.RootElement()) return svg;
  CollectPaths(doc.RootElement()->FirstChildElement(), svg.paths);
  for (const auto* e = doc.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement())
    if (std::string(e->Name()) == "image") ++svg.images;
  // The primitive circle is the largest circle drawn.
  for (const SvgPath& p : svg.paths) {
    for (const SubPath& s : p.subPaths) {
      if (!s.curved) continue;
      const Point c = Centre(s);
      const double r = std::hypot(s.points[0].x - c.x, s.points[0].y - c.y);
      if (r > svg.netRadius) svg.netRadius = r, svg.netCentre = c;
    }
  }
  return svg;
}

// ---- the symbols ----

enum class Shape { kSquare, kTriangle, kCircle, kOther };

Shape ShapeOf(const SubPath& s) {
  if (s.curved) return Shape::kCircle;
  if (s.closed && s.points.size() == 4) return Shape::kSquare;
  if (s.closed && s.points.size() == 3) return Shape::kTriangle;
  return Shape::kOther;
}

const std::array<Shape, 3> kAxisShapes = {Shape::kSquare, Shape::kTriangle, Shape::kCircle};
const std::array<std::string, 3> kAxisFills = {"rgb(84%,11%,13%)", "rgb(10%,58%,16%)",
                                               "rgb(12%,32%,80%)"};
constexpr const char* kGrey = "rgb(62%,62%,62%)";

struct Mark {
  Shape shape;
  Point centre;
  double size;  // the largest extent, points
};

// Marks filled in `fill` (or, with fill "none", stroked in `stroke`) with a
// stroke of `width`.
std::vector<Mark> MarksOf(const Svg& svg, const std::string& fill, const std::string& stroke,
                          const std::string& width) {
  std::vector<Mark> marks;
  for (const SvgPath& p : svg.paths) {
    if (p.Style("fill") != fill || p.Style("stroke-width") != width) continue;
    if (!stroke.empty() && p.Style("stroke") != stroke) continue;
    for (const SubPath& s : p.subPaths) {
      double lo = 1e9, hi = -1e9;
      for (const Point& q : s.points) lo = std::fmin(lo, q.x), hi = std::fmax(hi, q.x);
      marks.push_back({ShapeOf(s), Centre(s), hi - lo});
    }
  }
  return marks;
}

// ---- the module and files ----

const std::vector<fs::path> kModuleFolders = {TENSAVG_FIGURE_MODULE_DIR};

// Writes the figure in the format of the file's extension: "" when written.
std::string Write(FigureMaker& maker, const FigureData& d, const fs::path& file) {
  const std::optional<FigureFormat> format = FigureFormatOf(file);
  if (!format) return "no format for " + file.string();
  return maker.Write(d, file, *format);
}

std::string Output(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  status = pclose(pipe);
  return out;
}

FigureData KnownSite() {
  FigureData d;
  d.collection = "known.dat";
  d.site = "7";
  d.sampleCount = 4;
  const auto sample = [](FigureAxes axes, bool selected) {
    FigureSample s;
    s.axes = axes;
    s.selected = selected;
    s.shape = testing::ShapeOf(1.05, 1.0, 0.95);
    return s;
  };
  // Horizontal, steep, oblique and upward axes (the last drawn at its
  // opposite, 225 / 20), and one deselected sample.
  d.samples = {sample({{{0, 0}, {90, 0}, {0, 90}}}, true),
               sample({{{45, 30}, {300, 40}, {170, 35}}}, true),
               sample({{{45, -20}, {135, 0}, {315, 70}}}, true),
               sample({{{200, 10}, {110, 5}, {10, 80}}}, false)};
  d.selectedCount = 3;
  FigureMean m;
  m.axes = {{{20, 15}, {112, 8}, {228, 73}}};
  m.shape = testing::ShapeOf(1.04, 1.0, 0.96);
  d.mean = m;
  d.caption.kmean = 1.5e-4;
  d.caption.normalisation = "k1";
  return d;
}

// Every axis of the known site is drawn where the projection puts it, as its
// axis's shape in its axis's colour (deselected hollow and grey), and nothing
// else is drawn as a symbol.
TEST(FigureSvg, SymbolsLieOnTheProjectionOfTheirAxes) {
  const testing::TempDir scratch;
  FigureMaker maker(kModuleFolders);
  const FigureData d = KnownSite();
  const fs::path file = scratch / "known.svg";
  ASSERT_EQ(Write(maker, d, file), "");
  const Svg svg = ReadSvg(file);
  ASSERT_GT(svg.netRadius, 50);
  EXPECT_EQ(svg.images, 0);

  const auto expectMarks = [&](const std::vector<Mark>& marks, Shape shape,
                               std::vector<FigureDirection> axes, double size) {
    ASSERT_EQ(marks.size(), axes.size());
    for (std::size_t i = 0; i < axes.size(); ++i) {
      const Point want = svg.OnPage(Project(axes[i].declination, axes[i].inclination));
      EXPECT_EQ(marks[i].shape, shape) << i;
      EXPECT_NEAR(marks[i].centre.x, want.x, 0.01) << i;
      EXPECT_NEAR(marks[i].centre.y, want.y, 0.01) << i;
      if (size > 0) {
        EXPECT_GT(marks[i].size, size) << i;
      }
    }
  };
  for (int axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE("K" + std::to_string(axis + 1));
    std::vector<FigureDirection> selected, deselected;
    for (const FigureSample& s : d.samples)
      (s.selected ? selected : deselected).push_back(s.axes[axis]);
    expectMarks(MarksOf(svg, kAxisFills[axis], "", "0.15"), kAxisShapes[axis], selected, 0);
    std::vector<Mark> hollow;
    // (The diagrams draw their deselected samples hollow and grey too.)
    for (const Mark& m : MarksOf(svg, "none", kGrey, "0.25")) {
      const Point p = svg.OnNet(m.centre);
      if (m.shape == kAxisShapes[axis] && std::hypot(p.x, p.y) <= 1) hollow.push_back(m);
    }
    expectMarks(hollow, kAxisShapes[axis], deselected, 0);
    // The mean's symbol: the same shape and colour, larger than a sample's.
    expectMarks(MarksOf(svg, kAxisFills[axis], "", "0.75"), kAxisShapes[axis], {d.mean->axes[axis]},
                6);
  }
}

// The ellipse paths of a figure with the given ellipses, as directions.
std::vector<std::vector<std::array<double, 3>>> EllipseOnSphere(
    const std::array<std::optional<FigureEllipse>, 3>& ellipses, const fs::path& file, Svg& svg) {
  FigureMaker maker(kModuleFolders);
  FigureData d = KnownSite();
  d.samples.clear();
  d.mean->ellipses = ellipses;
  EXPECT_EQ(Write(maker, d, file), "");
  svg = ReadSvg(file);
  std::vector<std::vector<std::array<double, 3>>> pieces;
  for (const SvgPath& p : svg.paths) {
    if (p.Style("stroke-linejoin") != "round" || p.Style("stroke") != "rgb(0%,0%,0%)") continue;
    for (const SubPath& s : p.subPaths) {
      pieces.emplace_back();
      for (const Point& q : s.points) pieces.back().push_back(Unproject(svg.OnNet(q)));
    }
  }
  return pieces;
}

// The drawn ellipse reaches its half-angles from the centre and no further:
// the largest towards A, the smallest towards B.
TEST(FigureSvg, EllipseHasItsHalfAnglesAboutItsCentre) {
  const testing::TempDir scratch;
  struct Case {
    FigureDirection centre, a, b;
    double halfA, halfB;
  };
  const Case cases[] = {
      {{40, 35}, {310, 0}, {220, 55}, 15, 6},  // Hext's K1 ellipse: e12 towards K2, e13 towards K3
      {{130, 60}, {220, 0}, {310, 30}, 4, 9},  // the larger half-angle second
  };
  for (const Case& c : cases) {
    Svg svg;
    const auto pieces = EllipseOnSphere(
        {FigureEllipse{c.centre, c.halfA, c.a, c.halfB, c.b}, std::nullopt, std::nullopt},
        scratch / "ellipse.svg", svg);
    ASSERT_EQ(pieces.size(), 1u);
    const auto centre = Unit(c.centre.declination, c.centre.inclination);
    const auto towardsA = Unit(c.a.declination, c.a.inclination);
    double lo = 180, hi = 0;
    std::array<double, 3> farthest{};
    for (const auto& v : pieces[0]) {
      const double angle = AngleBetween(v, centre);
      lo = std::fmin(lo, angle);
      if (angle > hi) hi = angle, farthest = v;
    }
    const double wantHi = std::fmax(c.halfA, c.halfB), wantLo = std::fmin(c.halfA, c.halfB);
    EXPECT_NEAR(hi, wantHi, 0.05);
    EXPECT_NEAR(lo, wantLo, 0.05);
    // The farthest point lies in the plane of the centre and its direction
    // (on either side: both ends of the long half-axis are as far).
    const double offPlane = AxialAngle(farthest, towardsA);
    if (c.halfA > c.halfB) {
      EXPECT_NEAR(offPlane, 90 - c.halfA, 0.2);
    }
  }
}

// Hext's three ellipses of a known frame, each read back about its own axis:
// K1's reaches e12 towards K2 and e13 towards K3, K2's e12 towards K1 and e23
// towards K3, K3's e13 towards K1 and e23 towards K2. (K2 is horizontal, so
// its ellipse is folded; the angles are between axes.)
TEST(FigureSvg, HextEllipsesHaveTheirHalfAnglesTowardsTheRightAxes) {
  const testing::TempDir scratch;
  const FigureAxes axes = {{{40, 35}, {310, 0}, {220, 55}}};
  const double e12 = 14, e13 = 6, e23 = 9;
  const double half[3][3] = {{0, e12, e13}, {e12, 0, e23}, {e13, e23, 0}};
  std::array<std::array<double, 3>, 3> unit;
  for (int i = 0; i < 3; ++i) unit[i] = Unit(axes[i].declination, axes[i].inclination);
  Svg svg;
  const auto pieces = EllipseOnSphere(HextEllipses(axes, e12, e13, e23), scratch / "hext.svg", svg);
  // Per axis: the farthest and the nearest point of its ellipse.
  std::array<double, 3> hi{}, lo{180, 180, 180};
  std::array<std::array<double, 3>, 3> farthest{}, nearest{};
  for (const auto& piece : pieces) {
    for (const auto& v : piece) {
      int axis = 0;
      for (int i = 1; i < 3; ++i)
        if (AxialAngle(v, unit[i]) < AxialAngle(v, unit[axis])) axis = i;
      const double angle = AxialAngle(v, unit[axis]);
      if (angle > hi[axis]) hi[axis] = angle, farthest[axis] = v;
      if (angle < lo[axis]) lo[axis] = angle, nearest[axis] = v;
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE("K" + std::to_string(axis + 1));
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    const int wide = half[axis][a] > half[axis][b] ? a : b, narrow = wide == a ? b : a;
    EXPECT_NEAR(hi[axis], half[axis][wide], 0.05);
    EXPECT_NEAR(lo[axis], half[axis][narrow], 0.05);
    // The farthest point leans towards the axis of the larger half-angle.
    EXPECT_NEAR(AxialAngle(farthest[axis], unit[wide]), 90 - half[axis][wide], 0.2);
    EXPECT_NEAR(AxialAngle(nearest[axis], unit[narrow]), 90 - half[axis][narrow], 0.2);
  }
  // A half-angle that is not defined leaves its axes' ellipses out.
  const auto partial = HextEllipses(axes, e12, kUndefinedValue, e23);
  EXPECT_FALSE(partial[0]);
  EXPECT_TRUE(partial[1]);
  EXPECT_FALSE(partial[2]);
}

// An ellipse about a near-horizontal axis crosses the primitive circle: its
// upper part is folded to the opposite side, so it comes in two pieces, each
// ending on the circle, the ends of one opposite those of the other, and
// every point still at most the larger half-angle from the axis.
TEST(FigureSvg, EllipseCrossingThePrimitiveIsFolded) {
  const testing::TempDir scratch;
  const FigureEllipse e{{80, 3}, 10, {350, 0}, 6, {80, 87}};
  Svg svg;
  const auto pieces = EllipseOnSphere({e, std::nullopt, std::nullopt}, scratch / "folded.svg", svg);
  ASSERT_EQ(pieces.size(), 2u);
  const auto centre = Unit(80, 3);
  for (const auto& piece : pieces) {
    for (const auto& v : piece) {
      const double angle = std::fmin(AngleBetween(v, centre), 180 - AngleBetween(v, centre));
      EXPECT_LE(angle, 10.05);
    }
    // No chord across the net: neighbours along a piece stay close.
    for (std::size_t i = 1; i < piece.size(); ++i)
      EXPECT_LT(AngleBetween(piece[i - 1], piece[i]), 2);
    EXPECT_NEAR(piece.front()[2], 0, 1e-3);
    EXPECT_NEAR(piece.back()[2], 0, 1e-3);
  }
  EXPECT_NEAR(AngleBetween(pieces[0].back(), pieces[1].front()), 180, 0.1);
  EXPECT_NEAR(AngleBetween(pieces[1].back(), pieces[0].front()), 180, 0.1);
}

// Sites at the edges, in every format: each file is written; the PDF opens,
// has one page of the layout's width, embeds DejaVu Sans, holds no raster
// image, and its caption counts the samples; the PNG is that page at 300 dots
// per inch; the SVG has a symbol for every defined sample's axis.
TEST(FigureFiles, EdgeSitesInEveryFormat) {
  const testing::TempDir scratch;
  FigureMaker maker(kModuleFolders);
  struct Case {
    std::string name;
    FigureData data;
    std::string caption;
  };
  FigureData empty;
  empty.site = "empty";
  FigureData one = testing::MadeUpSite(1);
  one.mean->ellipses = {};
  one.caption.ellipseKind = "Hext";
  FigureData undefined = testing::MadeUpSite(1);
  undefined.sampleCount = 3;
  undefined.undefinedCount = 2;
  FigureData deselected = testing::MadeUpSite(2);
  for (FigureSample& s : deselected.samples) s.selected = false;
  deselected.selectedCount = 0;
  deselected.mean.reset();
  FigureData narrow = testing::MadeUpSite(200);
  narrow.layout = FigureLayout::kNetOnly;
  narrow.grid = true;
  // A name read from a Latin-1 file is drawn in its letters, not refused.
  FigureData latin1 = testing::MadeUpSite(3);
  latin1.site = "S\xe3o Jo\xe3o";
  const Case cases[] = {
      {"empty", empty, "n = 0 of 0 samples"},
      {"latin1", latin1, "site S\xc3\xa3o Jo\xc3\xa3o"},
      {"one", one, "No confidence ellipses."},
      {"undefined", undefined, "n = 1 of 3 samples (2 undefined)"},
      {"deselected", deselected, "n = 0 of 2 samples"},
      {"narrow", narrow, "n = 171 of 200 samples"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* ext : {".svg", ".pdf", ".png"}) {
      const fs::path file = scratch / (c.name + ext);
      ASSERT_EQ(Write(maker, c.data, file), "");
      EXPECT_GT(fs::file_size(file), 100u);
    }
    const std::string pdf = (scratch / (c.name + ".pdf")).string();
    int status = -1;
    const std::string info = Output("pdfinfo '" + pdf + "'", status);
    ASSERT_EQ(status, 0) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("\nPages: +1\n"))) << info;
    double width = 0, height = 0;
    const std::size_t size = info.find("Page size:");
    ASSERT_NE(size, std::string::npos);
    ASSERT_EQ(std::sscanf(info.c_str() + size, "Page size: %lf x %lf", &width, &height), 2);
    const double cm = c.data.layout == FigureLayout::kNetOnly ? 8.0 : 17.0;
    EXPECT_NEAR(width, cm / 2.54 * 72, 0.01);
    EXPECT_NE(Output("pdffonts '" + pdf + "'", status).find("DejaVuSans"), std::string::npos);
    const std::string images = Output("pdfimages -list '" + pdf + "'", status);
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << images;  // the header only
    const std::string text = Output("pdftotext -layout '" + pdf + "' -", status);
    EXPECT_NE(text.find(c.caption), std::string::npos) << text;

    // The PNG: the same page at 300 dots per inch.
    cairo_surface_t* png =
        cairo_image_surface_create_from_png((scratch / (c.name + ".png")).c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), int(std::ceil(cm / 2.54 * 300)));
    EXPECT_NEAR(cairo_image_surface_get_height(png), height * 300 / 72, 1.0);
    cairo_surface_destroy(png);

    // The SVG: one filled symbol per selected sample and axis, one hollow
    // grey one per deselected sample and axis, on the net.
    const Svg svg = ReadSvg(scratch / (c.name + ".svg"));
    EXPECT_EQ(svg.images, 0);
    const auto selected = std::count_if(c.data.samples.begin(), c.data.samples.end(),
                                        [](const FigureSample& s) { return s.selected; });
    const auto deselected = std::ssize(c.data.samples) - selected;
    for (int axis = 0; axis < 3; ++axis) {
      SCOPED_TRACE("K" + std::to_string(axis + 1));
      const std::vector<Mark> filled = MarksOf(svg, kAxisFills[axis], "", "0.15");
      EXPECT_EQ(std::ssize(filled), selected);
      for (const Mark& m : filled) EXPECT_EQ(m.shape, kAxisShapes[axis]);
      const std::vector<Mark> grey = MarksOf(svg, "none", kGrey, "0.25");
      EXPECT_EQ(std::count_if(grey.begin(), grey.end(),
                              [&](const Mark& m) {
                                const Point p = svg.OnNet(m.centre);
                                return m.shape == kAxisShapes[axis] && std::hypot(p.x, p.y) <= 1;
                              }),
                deselected);
    }
  }
}

// The PNG shows the mean's symbols in their colours where the SVG of the same
// figure puts them (at 300 dots per inch), on a white page.
TEST(FigureFiles, PngShowsTheMarksWhereTheSvgHasThem) {
  const testing::TempDir scratch;
  FigureMaker maker(kModuleFolders);
  FigureData d = KnownSite();
  d.samples.clear();
  ASSERT_EQ(Write(maker, d, scratch / "marks.svg"), "");
  ASSERT_EQ(Write(maker, d, scratch / "marks.png"), "");
  const Svg svg = ReadSvg(scratch / "marks.svg");
  cairo_surface_t* png = cairo_image_surface_create_from_png((scratch / "marks.png").c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  const double scale = 300.0 / 72;
  const auto pixel = [&](Point page) {
    const int x = static_cast<int>(page.x * scale), y = static_cast<int>(page.y * scale);
    const unsigned char* row =
        cairo_image_surface_get_data(png) + y * cairo_image_surface_get_stride(png);
    std::uint32_t word;
    std::memcpy(&word, row + 4 * x, 4);
    return std::array<int, 3>{int(word >> 16 & 255), int(word >> 8 & 255), int(word & 255)};
  };
  const std::array<std::array<int, 3>, 3> colours = {{{214, 28, 33}, {26, 148, 41}, {31, 82, 204}}};
  for (int axis = 0; axis < 3; ++axis) {
    const FigureDirection& a = d.mean->axes[axis];
    const std::array<int, 3> got = pixel(svg.OnPage(Project(a.declination, a.inclination)));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], colours[axis][c], 3) << "K" << axis + 1;
  }
  // Inside the net, away from every mark: white.
  EXPECT_EQ(pixel(svg.OnPage({-0.5, -0.5})), (std::array<int, 3>{255, 255, 255}));
  cairo_surface_destroy(png);
}

TEST(FigureFiles, ProblemsComeBackAsSentences) {
  const testing::TempDir scratch;
  FigureMaker maker(kModuleFolders);
  const FigureData d = testing::MadeUpSite(3);
  for (FigureFormat format : {FigureFormat::kSvg, FigureFormat::kPdf, FigureFormat::kPng}) {
    const fs::path file = (scratch / "no-such-folder") / "figure.out";
    const std::string error = maker.Write(d, file, format);
    EXPECT_NE(error.find("cannot write the figure " + file.string() + ": "), std::string::npos)
        << error;
  }
}

// The names --figure-format takes, the formats of file names, and the file
// of each site among a collection's figures.
TEST(FigureFiles, FormatsAndFileNames) {
  struct FormatCase {
    std::string text;
    std::optional<FigureFormat> byName, byFile;
  };
  const FormatCase formats[] = {
      {"svg", FigureFormat::kSvg, std::nullopt},
      {"pdf", FigureFormat::kPdf, std::nullopt},
      {"png", FigureFormat::kPng, std::nullopt},
      {"PNG", std::nullopt, std::nullopt},
      {"site.svg", std::nullopt, FigureFormat::kSvg},
      {"out/Site.PDF", std::nullopt, FigureFormat::kPdf},
      {"a.b.Png", std::nullopt, FigureFormat::kPng},
      {"figure.jpg", std::nullopt, std::nullopt},
      {".svg", std::nullopt, std::nullopt},  // a hidden file without an extension
  };
  for (const FormatCase& c : formats) {
    EXPECT_EQ(ParseFigureFormat(c.text), c.byName) << c.text;
    EXPECT_EQ(FigureFormatOf(c.text), c.byFile) << c.text;
  }
  struct NameCase {
    int position;
    std::string site;
    FigureFormat format;
    std::string file;
  };
  const NameCase names[] = {
      {7, "12", FigureFormat::kSvg, "site-007-12.svg"},
      {1234, "A-1_b.2", FigureFormat::kPdf, "site-1234-A-1_b.2.pdf"},
      {3, "../etc/passwd", FigureFormat::kPng, "site-003-.._etc_passwd.png"},
      {40, "Pic du Midi*", FigureFormat::kSvg, "site-040-Pic_du_Midi_.svg"},
      {5, "S\xe3o", FigureFormat::kSvg, "site-005-S_o.svg"},       // Latin-1
      {5, "S\xc3\xa3o", FigureFormat::kSvg, "site-005-S__o.svg"},  // UTF-8: a byte each
      {9, "", FigureFormat::kSvg, "site-009-.svg"},
  };
  for (const NameCase& c : names)
    EXPECT_EQ(FigureFileName(c.position, c.site, c.format), c.file) << c.site;
}

TEST(FigureLoader, MissingOrBrokenModuleIsReported) {
  const testing::TempDir scratch;
  const fs::path empty = scratch / "empty-folder";
  fs::create_directories(empty);
  const fs::path broken = scratch / "broken-folder";
  fs::create_directories(broken);
  std::ofstream(broken / kFigureModuleFile) << "not a library\n";
  struct Case {
    std::vector<fs::path> folders;
    std::string message;
  };
  const Case cases[] = {
      {{empty, empty / "lib"}, "is not installed (looked in " + empty.string() + ", "},
      {{empty, broken}, "cannot be loaded"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(FigureModule::Load(c.folders, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // Through the maker: the figure's file and the same reason.
    FigureMaker maker(c.folders);
    const std::string written =
        maker.Write(testing::MadeUpSite(2), scratch / "any.svg", FigureFormat::kSvg);
    EXPECT_NE(
        written.find("cannot write the figure " + (scratch / "any.svg").string() + ": " + error),
        std::string::npos)
        << written;
  }
  // The program's own places: its folder, then ../lib/tensavg beside it.
  const auto places = FigureModuleFolders();
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[1], (places[0] / ".." / "lib" / "tensavg").lexically_normal());
}

// A run that makes no figure costs nothing of cairo: the program is not
// linked with it, and a headless run loads neither cairo nor the module.
TEST(FigureLoader, RunWithoutAFigureLoadsNoCairo) {
  const testing::TempDir scratch;
  const std::string binary = TENSAVG_BINARY;
  const std::string data = std::string(TENSAVG_EXAMPLES) + "/collection.dat";
  const std::string png = (scratch / "screen.png").string();
  struct Case {
    std::string what, command;
  };
  const Case cases[] = {
      {"linked", "ldd '" + binary + "' 2>&1"},
      {"loaded", "LD_DEBUG=libs '" + binary + "' --keys 'End PgDn' --png '" + png + "' '" + data +
                     "' </dev/null 2>&1 >/dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int status = -1;
    const std::string libraries = Output(c.command, status);
    EXPECT_EQ(status, 0) << libraries;
    EXPECT_NE(libraries.find("libc.so"), std::string::npos) << libraries;  // the list is there
    for (const char* library : {"libcairo", "libfontconfig", "libfreetype", kFigureModuleFile})
      EXPECT_EQ(libraries.find(library), std::string::npos) << library << "\n" << libraries;
  }
}

// The live panel: 640 x 480, the mean's K1 in the small net where the
// projection puts it, and the panel's dark background elsewhere.
TEST(FigurePanel, DrawsTheMeanOnTheSmallNet) {
  FigureMaker maker(kModuleFolders);
  const FigureData d = KnownSite();
  PanelStatistics stats;
  stats.hext = FigureHextTests{};
  stats.bootstrap = std::array<FigureBootstrapAxis, 3>{};
  std::vector<std::uint8_t> rgb;
  ASSERT_EQ(maker.DrawPanel(d, stats, rgb), "");
  ASSERT_EQ(rgb.size(), std::size_t(kPanelBytes));
  const auto at = [&](int x, int y) { return &rgb[3 * (y * kPanelWidth + x)]; };
  // The panel's small net: centre (490, 150), radius 118 pixels.
  const Point k1 = Project(d.mean->axes[0].declination, d.mean->axes[0].inclination);
  const std::uint8_t* mark = at(int(490 + 118 * k1.x), int(150 - 118 * k1.y));
  EXPECT_GT(mark[0], 200);
  EXPECT_LT(mark[1], 150);
  const std::uint8_t* background = at(630, 470);
  EXPECT_LT(background[0] + background[1] + background[2], 100);
}

}  // namespace
}  // namespace tensavg
