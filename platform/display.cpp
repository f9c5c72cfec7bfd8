// Drawing, text and number formatting into the display's one frame.
//
// World to pixel: column = (x - x1) / (x2 - x1) * 639 and row = (yTop - y) / (yTop - yBottom) *
// 479, in double from the float coordinates, rounded to the nearest pixel with halves to even
// (std::nearbyint in the default rounding mode). A point whose pixel is off the screen, or whose
// coordinates are not finite, is not drawn.
#include "platform/display.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/font.h"
#include "platform/number_format.h"
#include "platform/text/utf8.h"

namespace tensavg {
namespace {

// Colour numbers keep their low four bits, as a 16-colour plane write would.
std::uint8_t ColourIndex(int colour) {
  return static_cast<std::uint8_t>(colour & 0x0F);
}

// The eight pixels of each glyph row byte, bit 7 leftmost: white where a bit is set.
constexpr auto kGlyphRowPixels = [] {
  std::array<std::array<std::uint8_t, kCellWidth>, 256> rows{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int x = 0; x < kCellWidth; ++x) rows[bits][x] = (bits & (0x80 >> x)) ? kWhite : kBlack;
  }
  return rows;
}();
static_assert(kCellWidth == 8);

// Pixel positions within this distance of the screen go straight to the line algorithm; anything
// farther is clipped first, so that no loop runs over millions of off-screen pixels and no huge
// double is converted to an integer.
constexpr double kDirectLimit = 16384;

// Cohen-Sutherland: cuts the segment a-b down to the part inside [lo, hiX] x [lo, hiY]. False when
// no part of it is inside. Each cut puts the point exactly on the edge and interpolates only the
// other coordinate, so a horizontal or vertical line from very far away stays exactly on its row
// or column.
bool ClipSegment(double& ax, double& ay, double& bx, double& by, double lo, double hiX,
                 double hiY) {
  enum : unsigned { kLeft = 1, kRight = 2, kAbove = 4, kBelow = 8 };
  const auto code = [&](double x, double y) {
    return (x < lo ? kLeft : 0u) | (x > hiX ? kRight : 0u) | (y < lo ? kAbove : 0u) |
           (y > hiY ? kBelow : 0u);
  };
  unsigned codeA = code(ax, ay), codeB = code(bx, by);
  // Each pass moves one end onto an edge line; four passes per end are the most it can take.
  for (int pass = 0; pass < 8; ++pass) {
    if ((codeA | codeB) == 0) return true;
    if (codeA & codeB) return false;
    const bool moveA = codeA != 0;
    const unsigned out = moveA ? codeA : codeB;
    double x, y;
    if (out & kAbove) {
      x = ax + (bx - ax) * (lo - ay) / (by - ay);
      y = lo;
    } else if (out & kBelow) {
      x = ax + (bx - ax) * (hiY - ay) / (by - ay);
      y = hiY;
    } else if (out & kLeft) {
      y = ay + (by - ay) * (lo - ax) / (bx - ax);
      x = lo;
    } else {
      y = ay + (by - ay) * (hiX - ax) / (bx - ax);
      x = hiX;
    }
    if (moveA) {
      ax = x;
      ay = y;
      codeA = code(ax, ay);
    } else {
      bx = x;
      by = y;
      codeB = code(bx, by);
    }
  }
  // Rounding kept an end just outside: treat the line as missing the screen.
  return (codeA | codeB) == 0;
}

}  // namespace

PixelMapping PixelMapping::Of(const WorldWindow& w) {
  PixelMapping m;
  const double top = std::max<double>(w.y1, w.y2);
  const double bottom = std::min<double>(w.y1, w.y2);
  m.left = w.x1;
  m.width = static_cast<double>(w.x2) - static_cast<double>(w.x1);
  m.top = top;
  m.height = top - bottom;
  m.usable = std::isfinite(m.width) && std::isfinite(m.height) && m.width != 0 && m.height != 0;
  return m;
}

Display::Display(Host& host) : host_(host) {}

// ---- Modes and window ----

static_assert(kBlack == 0, "a new frame's zeroed pixels are black");

void Display::SetScreenMode(ScreenMode mode) {
  if (mode_ == ScreenMode::Graphics && mode == ScreenMode::Text) {
    // The frame is cleared below: what the last graphics frame held is not needed. Until the
    // last graphics frame first holds one it is a new frame, black and blank, and its pages
    // need not be touched.
    swap(lastGraphics_, frame_);
    clear_ = !haveLastGraphics_;
    haveLastGraphics_ = true;
  }
  mode_ = mode;
  // Both modes use the same 30 x 80 grid over the same frame; setting a mode always clears it.
  ClearScreen();
}

void Display::SetWindow(float x1, float y1, float x2, float y2) {
  window_ = {x1, y1, x2, y2};
  mapping_ = PixelMapping::Of(window_);
}

const Frame& Display::LastGraphicsFrame() const {
  return haveLastGraphics_ ? lastGraphics_ : frame_;
}

// ---- Text ----

void Display::ClearScreen() {
  if (!clear_) {
    frame_.pixels.fill(kBlack);
    frame_.text.fill(U' ');
    clear_ = true;
  }
  row_ = 1;
  column_ = 1;
}

void Display::MoveCursor(int row, int column) {
  row_ = std::clamp(row, 1, kTextRows);
  column_ = std::clamp(column, 1, kTextColumns);
}

void Display::DrawCell(int row, int column, char32_t c) {
  clear_ = false;
  const Glyph& glyph = GlyphFor(c);
  frame_.text[(row - 1) * kTextColumns + (column - 1)] = HasGlyph(c) ? c : U'?';
  std::uint8_t* cell =
      &frame_.pixels[(row - 1) * kCellHeight * kScreenWidth + (column - 1) * kCellWidth];
  for (int y = 0; y < kCellHeight; ++y) {
    const std::array<std::uint8_t, kCellWidth>& pixels = kGlyphRowPixels[glyph[y]];
    std::copy(pixels.begin(), pixels.end(), cell + y * kScreenWidth);
  }
}

// Writes one character at the cursor and advances it. There is no scrolling: below the last row the
// cursor stays at row 31 and characters are dropped.
void Display::PutCharacter(char32_t c) {
  if (row_ > kTextRows) return;
  DrawCell(row_, column_, c);
  if (++column_ > kTextColumns) {
    column_ = 1;
    ++row_;
  }
}

void Display::PrintText(std::string_view text, bool endLine) {
  bool wrappedAtEnd = false;
  for (std::size_t i = 0; i < text.size();) {
    PutCharacter(NextCharacter(text, i));
    wrappedAtEnd = column_ == 1;
  }
  // A text that ended exactly at column 80 has already moved the cursor to the next row; the end
  // of the line does not add a blank row after it.
  if (endLine && !wrappedAtEnd && row_ <= kTextRows) {
    column_ = 1;
    ++row_;
  }
}

void Display::PrintTab(int column) {
  column = std::clamp(column, 1, kTextColumns);
  // A column already passed is reached on the next row. The cells passed over keep what they show.
  if (column < column_ && row_ <= kTextRows) ++row_;
  column_ = column;
}

void Display::PrintUsing(std::string_view format, std::span<const float> values, bool endLine) {
  PrintText(FormatUsing(format, values), endLine);
}

// ---- Graphics ----

void Display::DrawPoint(float x, float y, int colour) {
  if (const auto p = mapping_.PixelOf(x, y)) SetPixel(p->column, p->row, ColourIndex(colour));
}

void Display::DrawLine(float xa, float ya, float xb, float yb, int colour, LineMode mode) {
  if (!mapping_.usable) return;
  double ca = PixelColumn(xa), ra = PixelRow(ya);
  double cb = PixelColumn(xb), rb = PixelRow(yb);
  if (!std::isfinite(ca) || !std::isfinite(ra) || !std::isfinite(cb) || !std::isfinite(rb)) return;
  const std::uint8_t c = ColourIndex(colour);
  if (mode == LineMode::FilledBox) {
    FillBox(ca, ra, cb, rb, c);
    return;
  }
  const bool direct =
      std::max({std::fabs(ca), std::fabs(ra), std::fabs(cb), std::fabs(rb)}) <= kDirectLimit;
  // Far endpoints: keep the part of the line within a pixel of the screen; it then runs from
  // and to (rounded) pixels near the edges, very nearly the pixels the whole line would set.
  if (!direct && !ClipSegment(ca, ra, cb, rb, -1, kScreenWidth, kScreenHeight)) return;
  DrawSegment(std::lround(std::nearbyint(ca)), std::lround(std::nearbyint(ra)),
              std::lround(std::nearbyint(cb)), std::lround(std::nearbyint(rb)), c);
}

// Bresenham's line from pixel a to pixel b, both ends included; pixels off the screen are skipped.
void Display::DrawSegment(long columnA, long rowA, long columnB, long rowB, std::uint8_t colour) {
  // Wholly beside the screen on one side: nothing to draw.
  if ((columnA < 0 && columnB < 0) || (rowA < 0 && rowB < 0) ||
      (columnA >= kScreenWidth && columnB >= kScreenWidth) ||
      (rowA >= kScreenHeight && rowB >= kScreenHeight)) {
    return;
  }
  const long dx = std::labs(columnB - columnA), dy = -std::labs(rowB - rowA);
  const long stepX = columnA < columnB ? 1 : -1, stepY = rowA < rowB ? 1 : -1;
  long error = dx + dy;
  long x = columnA, y = rowA;
  while (true) {
    PlotIfOnScreen(x, y, colour);
    if (x == columnB && y == rowB) break;
    const long twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += stepX;
    }
    if (twice <= dx) {
      error += dx;
      y += stepY;
    }
  }
}

void Display::DrawPixels(std::span<const ColouredPixel> pixels) {
  // The frame's pixels through a local pointer, which the stores cannot be taken to move.
  std::uint8_t* const frame = frame_.pixels.data();
  for (const ColouredPixel& p : pixels) {
    if (p.at.column >= 0 && p.at.column < kScreenWidth && p.at.row >= 0 &&
        p.at.row < kScreenHeight) {
      frame[p.at.row * kScreenWidth + p.at.column] = ColourIndex(p.colour);
      clear_ = false;
    }
  }
}

void Display::FillBox(double columnA, double rowA, double columnB, double rowB,
                      std::uint8_t colour) {
  clear_ = false;
  double left = std::nearbyint(std::min(columnA, columnB));
  double right = std::nearbyint(std::max(columnA, columnB));
  double top = std::nearbyint(std::min(rowA, rowB));
  double bottom = std::nearbyint(std::max(rowA, rowB));
  if (right < 0 || left > kMaxColumn || bottom < 0 || top > kMaxRow) return;
  // Clamped in double, so the conversions below are always in range.
  const int x0 = static_cast<int>(std::max(left, 0.0));
  const int x1 = static_cast<int>(std::min(right, kMaxColumn));
  const int y0 = static_cast<int>(std::max(top, 0.0));
  const int y1 = static_cast<int>(std::min(bottom, kMaxRow));
  for (int y = y0; y <= y1; ++y) {
    auto row = frame_.pixels.begin() + y * kScreenWidth;
    std::fill(row + x0, row + x1 + 1, colour);
  }
}

void Display::DrawCircle(float x, float y, float radius, int colour) {
  if (!mapping_.usable) return;
  const double cx = std::nearbyint(PixelColumn(x));
  const double cy = std::nearbyint(PixelRow(y));
  // The radius is in world x units; the windows in use have square pixels.
  const double r =
      std::nearbyint(static_cast<double>(radius) / std::fabs(mapping_.width) * kMaxColumn);
  // A negative radius draws nothing, and so does one beyond 2^20 pixels.
  if (!std::isfinite(cx) || !std::isfinite(cy) || !(r >= 0 && r <= 1048576.0)) return;
  // Wholly beside the screen, or so large that the screen lies inside it: nothing on screen.
  if (cx + r < 0 || cx - r > kMaxColumn || cy + r < 0 || cy - r > kMaxRow) return;
  const double farX = std::max(std::fabs(cx), std::fabs(kMaxColumn - cx));
  const double farY = std::max(std::fabs(cy), std::fabs(kMaxRow - cy));
  if (std::hypot(farX, farY) < r - 1) return;

  const std::uint8_t c = ColourIndex(colour);
  const long x0 = std::lround(cx), y0 = std::lround(cy);
  // Midpoint circle: one octant from the rightmost point, mirrored eight ways.
  long px = std::lround(r), py = 0;
  long decision = 1 - px;
  while (px >= py) {
    PlotIfOnScreen(x0 + px, y0 + py, c);
    PlotIfOnScreen(x0 - px, y0 + py, c);
    PlotIfOnScreen(x0 + px, y0 - py, c);
    PlotIfOnScreen(x0 - px, y0 - py, c);
    PlotIfOnScreen(x0 + py, y0 + px, c);
    PlotIfOnScreen(x0 - py, y0 + px, c);
    PlotIfOnScreen(x0 + py, y0 - px, c);
    PlotIfOnScreen(x0 - py, y0 - px, c);
    ++py;
    if (decision < 0) {
      decision += 2 * py + 1;
    } else {
      --px;
      decision += 2 * (py - px) + 1;
    }
  }
}

// ---- Keys, clock and presentation: the host's ----

std::string Display::ReadKey() {
  return host_.ReadKey();
}
double Display::ClockSeconds() {
  return host_.ClockSeconds();
}
void Display::Pause(double t) {
  host_.Wait(t, frame_);
}
void Display::Present() {
  host_.Present(frame_);
}
bool Display::CloseRequested() {
  return host_.CloseRequested();
}

}  // namespace tensavg
