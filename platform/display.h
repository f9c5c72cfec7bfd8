// The display services: a text grid over a pixel frame, a world window for
// graphics, key reading and the clock. Everything is drawn into one frame;
// the host decides where that frame is shown.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/frame.h"
#include "platform/host.h"

namespace tensavg {

enum class ScreenMode { Text, Graphics };
enum class LineMode { Line, FilledBox };

struct WorldWindow {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// A pixel of the screen: column 0 to 639 from the left, row 0 to 479 from the top.
struct Pixel {
  int column = 0, row = 0;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};

// How drawing maps world points to pixels: column = (x - left) / width * 639 and
// row = (top - y) / height * 479 in double, then each rounded to the nearest
// pixel with halves to even. Not usable (nothing is drawn) while the window has
// a zero or non-finite width or height.
struct PixelMapping {
  double left = 0, width = 0, top = 0, height = 0;
  bool usable = false;

  static PixelMapping Of(const WorldWindow& w);
  // Unrounded; a float coordinate converts to double exactly.
  double Column(double x) const { return (x - left) / width * (kScreenWidth - 1); }
  double Row(double y) const { return (top - y) / height * (kScreenHeight - 1); }
  // The pixel of an unrounded position, when it rounds onto the screen.
  static std::optional<Pixel> Rounded(double column, double row) {
    const double c = NearestInteger(column);
    const double r = NearestInteger(row);
    // Written so that NaN fails every comparison.
    if (!(c >= 0 && c <= kScreenWidth - 1 && r >= 0 && r <= kScreenHeight - 1)) return std::nullopt;
    return Pixel{static_cast<int>(c), static_cast<int>(r)};
  }
  // Nearest integer, halves to even: std::nearbyint in the default rounding mode. Below 2^51,
  // adding and then taking away 1.5 * 2^52 rounds the same way without a library call.
  static double NearestInteger(double v) {
    constexpr double kShift = 6755399441055744.0;
    constexpr double kShiftable = 2251799813685248.0;  // 2^51
    return std::fabs(v) < kShiftable ? (v + kShift) - kShift : std::nearbyint(v);
  }
  // The pixel that DrawPoint(x, y) sets, if any.
  std::optional<Pixel> PixelOf(float x, float y) const {
    if (!usable) return std::nullopt;
    return Rounded(Column(x), Row(y));
  }
};

// A pixel and the colour it is set to.
struct ColouredPixel {
  Pixel at;
  int colour;
};

class Display {
 public:
  explicit Display(Host& host);

  void SetScreenMode(ScreenMode mode);
  ScreenMode Mode() const { return mode_; }
  void SetWindow(float x1, float y1, float x2, float y2);
  const WorldWindow& Window() const { return window_; }

  void ClearScreen();
  // Rows 1 to 30, columns 1 to 80.
  void MoveCursor(int row, int column);
  // `text` is UTF-8; each character takes one cell (a byte that is not
  // valid UTF-8 takes one, and shows as a box).
  void PrintText(std::string_view text, bool endLine);
  void PrintTab(int column);
  void PrintUsing(std::string_view format, std::span<const float> values, bool endLine);
  void PrintUsing(std::string_view format, std::initializer_list<float> values, bool endLine) {
    PrintUsing(format, std::span<const float>(values.begin(), values.size()), endLine);
  }
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }

  void DrawLine(float xa, float ya, float xb, float yb, int colour = kDefaultColour,
                LineMode mode = LineMode::Line);
  void DrawPoint(float x, float y, int colour = kDefaultColour);
  // Sets one pixel found with Mapping(); nothing off the screen. Colour numbers keep their low
  // four bits, as for every drawing.
  void DrawPixel(Pixel p, int colour = kDefaultColour) {
    PlotIfOnScreen(p.column, p.row, static_cast<std::uint8_t>(colour & 0x0F));
  }
  // DrawPixel of each, in order.
  void DrawPixels(std::span<const ColouredPixel> pixels);
  const PixelMapping& Mapping() const { return mapping_; }
  void DrawCircle(float x, float y, float radius, int colour = kDefaultColour);

  std::string ReadKey();
  double ClockSeconds();
  // Returns once ClockSeconds would have advanced by t; never busy-waits.
  void Pause(double t);
  // Shows the frame now (the end of a pass).
  void Present();
  bool CloseRequested();
  // Shows `note` beside the screen for a moment; the screen is not touched.
  void ShowNote(const std::string& note) { host_.ShowNote(note); }
  // Shows `rgb` beside the screen (see Host::ShowPanel); the screen is not touched.
  void ShowPanel(const std::vector<std::uint8_t>& rgb) { host_.ShowPanel(rgb); }

  const Frame& CurrentFrame() const { return frame_; }
  // The last graphics screen, kept when the display went back to text mode
  // (or the current one if it never did).
  const Frame& LastGraphicsFrame() const;

 private:
  // Pixel position of a world point, not yet rounded; NaN or far off screen when the world point
  // is. Computed in double from the float coordinates.
  double PixelColumn(float x) const { return mapping_.Column(x); }
  double PixelRow(float y) const { return mapping_.Row(y); }
  void SetPixel(int column, int row, std::uint8_t colour) {
    clear_ = false;
    frame_.pixels[row * kScreenWidth + column] = colour;
  }
  void PlotIfOnScreen(long column, long row, std::uint8_t colour) {
    if (column >= 0 && column < kScreenWidth && row >= 0 && row < kScreenHeight) {
      SetPixel(static_cast<int>(column), static_cast<int>(row), colour);
    }
  }
  void DrawSegment(long columnA, long rowA, long columnB, long rowB, std::uint8_t colour);
  void FillBox(double columnA, double rowA, double columnB, double rowB, std::uint8_t colour);
  void PutCharacter(char32_t c);
  void DrawCell(int row, int column, char32_t c);

  static constexpr double kMaxColumn = kScreenWidth - 1;
  static constexpr double kMaxRow = kScreenHeight - 1;

  Host& host_;
  ScreenMode mode_ = ScreenMode::Text;
  WorldWindow window_;
  Frame frame_;
  Frame lastGraphics_;
  bool haveLastGraphics_ = false;
  // Nothing drawn or printed in the frame since it was cleared (or made): it is black and
  // blank, and clearing it again leaves its pages untouched.
  bool clear_ = true;
  int row_ = 1;
  int column_ = 1;
  // The window as drawing uses it; drawing is ignored while no usable window is set (a
  // zero-width or zero-height window, or before SetWindow).
  PixelMapping mapping_;
};

}  // namespace tensavg
