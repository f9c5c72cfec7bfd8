#include <gtest/gtest.h>
#include <png.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/display.h"
#include "platform/font.h"
#include "platform/keys.h"
#include "platform/number_format.h"
#include "platform/offscreen_host.h"
#include "platform/ordered_work.h"
#include "platform/png_writer.h"
#include "test_support.h"

namespace tensavg {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A display on a scripted host, in graphics mode under the window the program uses.
struct Screen {
  explicit Screen(std::vector<std::string> keys = {}) : host(std::move(keys)), display(host) {
    display.SetScreenMode(ScreenMode::Graphics);
    display.SetWindow(-2.2f, -1.2f, 1.0f, 1.2f);
  }
  OffscreenHost host;
  Display display;
};

int CountNonZero(const Frame& frame) {
  int n = 0;
  for (auto p : frame.pixels) n += p != 0;
  return n;
}

std::string Padded(const std::string& s) {
  return s + std::string(kTextColumns - s.size(), ' ');
}

TEST(PrintUsing, FormatsValuesThroughTheirFields) {
  struct Case {
    const char* format;
    std::vector<float> values;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"#####", {7}, "    7"},
      {"###.##", {-90}, "-90.00"},
      {"#####", {12.6f}, "   13"},
      {"#####.## ###.## ###.##", {1.1f, 30, -45.5f}, "    1.10  30.00 -45.50"},
      {"#####.##  ###.#  ###.# ", {1051.0364f, 33.7465f, 7.7786f}, " 1051.04   33.7    7.8 "},
      {"  \\--------###.## % ------/",
       {18},
       "  \\--------"
       " 18.00"
       " % ------/"},
      // Zero integer part: "0" when there is room, left out when not.
      {"###.##", {0.5f}, "  0.50"},
      {"###.##", {-0.5f}, " -0.50"},
      {".##", {0.5f}, ".50"},
      // Halves go away from zero, judged on the float's exact binary value.
      {"#", {2.5f}, "3"},
      {"##", {-2.5f}, "-3"},
      {"#.##", {0.125f}, "0.13"},
      {"#.##", {0.145f}, "0.14"},  // 0.145f is 0.14499999...
      {"##.#", {9.96f}, "10.0"},   // the carry reaches a new digit
      // A value that rounds to zero has no minus sign.
      {"##.#", {-0.01f}, " 0.0"},
      // Too wide: the full number with its decimals behind the marker.
      {"###.##", {123456}, "%123456.00"},
      {"#.#", {9.96f}, "%10.0"},
      {"##", {-10}, "%-10"},
      {"#####", {1e10f}, "%10000000000"},
      // Not finite: the field is filled with the marker.
      {"#####", {kNaN}, "%%%%%"},
      {"###.##", {-kInf}, "%%%%%%"},
      // Literals up to the next field follow the last value; unused fields are not written.
      {"<##> / <##>", {5}, "< 5> / <"},
      {"a.b ## c", {}, "a.b "},
      // More values than fields start the format over.
      {"## ", {1, 2}, " 1  2 "},
  };
  for (const auto& c : cases) {
    Screen s;
    s.display.MoveCursor(3, 1);
    s.display.PrintUsing(c.format, c.values, false);
    EXPECT_EQ(s.display.CurrentFrame().TextRow(3), Padded(c.expected)) << "format " << c.format;
    EXPECT_EQ(s.display.CursorColumn(), static_cast<int>(c.expected.size()) + 1) << c.format;
  }
}

// The panels' form: a value that is not finite leaves its field blank and the
// other fields and literals as they are.
TEST(FormatUsing, NotFiniteValuesCanLeaveTheirFieldBlank) {
  EXPECT_EQ(FormatUsing("#####.## ###.## ###.##", {kNaN, 30, -kInf}, NotFinite::Blank),
            "          30.00       ");
  EXPECT_EQ(FormatUsing("  \\--------###.## % ------/", {kInf}, NotFinite::Blank),
            "  \\--------       % ------/");
  EXPECT_EQ(FormatUsing("###.##", {1.5f}, NotFinite::Blank), "  1.50");
}

TEST(PrintUsing, EndingTheLineMovesToTheNextRow) {
  Screen s;
  s.display.MoveCursor(5, 10);
  s.display.PrintUsing("###", {42}, true);
  EXPECT_EQ(s.display.CurrentFrame().TextRow(5).substr(9, 3), " 42");
  EXPECT_EQ(s.display.CursorRow(), 6);
  EXPECT_EQ(s.display.CursorColumn(), 1);
}

TEST(Text, WrapsPastColumn80AndNeverScrolls) {
  Screen s;
  Display& d = s.display;
  d.MoveCursor(1, 79);
  d.PrintText("abc", false);
  EXPECT_EQ(d.CurrentFrame().TextRow(1).substr(78), "ab");
  EXPECT_EQ(d.CurrentFrame().TextRow(2).substr(0, 2), "c ");
  EXPECT_EQ(d.CursorRow(), 2);
  EXPECT_EQ(d.CursorColumn(), 2);

  // A full row ending the line moves down once, not twice.
  d.MoveCursor(3, 1);
  d.PrintText(std::string(80, 'x'), true);
  EXPECT_EQ(d.CursorRow(), 4);
  EXPECT_EQ(d.CursorColumn(), 1);

  // The help line fills row 30 exactly; what follows it is dropped and nothing moves up.
  const std::string help(80, 'h');
  d.MoveCursor(30, 1);
  d.PrintText(help, false);
  d.PrintText("lost", true);
  const Frame& f = d.CurrentFrame();
  EXPECT_EQ(f.TextRow(30), help);
  EXPECT_EQ(f.TextRow(1).substr(78), "ab");
  EXPECT_EQ(f.TextRow(29), std::string(80, ' '));

  // Moving the cursor is clamped to the grid.
  d.MoveCursor(0, 99);
  EXPECT_EQ(d.CursorRow(), 1);
  EXPECT_EQ(d.CursorColumn(), 80);
  d.MoveCursor(45, -3);
  EXPECT_EQ(d.CursorRow(), 30);
  EXPECT_EQ(d.CursorColumn(), 1);
}

TEST(Text, TabMovesForwardOrToTheNextRow) {
  Screen s;
  Display& d = s.display;
  d.MoveCursor(1, 1);
  d.PrintText("abc", false);
  d.PrintTab(24);
  d.PrintText("T", false);
  EXPECT_EQ(d.CurrentFrame().TextRow(1).substr(0, 24), "abc" + std::string(20, ' ') + "T");
  d.PrintTab(10);
  EXPECT_EQ(d.CursorRow(), 2);
  EXPECT_EQ(d.CursorColumn(), 10);
}

TEST(Text, ReplacesTheWholeCellOverGraphics) {
  Screen s;
  Display& d = s.display;
  d.DrawLine(-2.2f, 1.2f, 1.0f, -1.2f, 4, LineMode::FilledBox);  // the whole screen in colour 4
  d.MoveCursor(2, 3);
  d.PrintText("A\x01", false);
  const Frame& f = d.CurrentFrame();
  EXPECT_EQ(f.TextRow(2).substr(0, 5), "  A? ");

  const int top = 16, left = 16;  // cell (2, 3)
  const Glyph& a = GlyphFor('A');
  const Glyph& box = GlyphFor('\x01');
  EXPECT_NE(a, box);
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      const bool inkA = a[y] & (0x80 >> x);
      const bool inkBox = box[y] & (0x80 >> x);
      ASSERT_EQ(f.At(left + x, top + y), inkA ? kWhite : kBlack) << x << "," << y;
      ASSERT_EQ(f.At(left + 8 + x, top + y), inkBox ? kWhite : kBlack) << x << "," << y;
    }
  }
  // The neighbouring cells keep the graphics.
  EXPECT_EQ(f.At(left - 1, top), 4);
  EXPECT_EQ(f.At(left + 16, top + 15), 4);
  EXPECT_EQ(f.At(left, top - 1), 4);
}

TEST(Graphics, MapsWorldPointsToPixels) {
  struct Case {
    float x, y;
    int column, row;
  };
  // (0,0): 2.2/3.2*639 = 439.3125 -> 439; 1.2/2.4*479 = 239.5 -> 240 (half to even).
  const Case cases[] = {
      {0, 0, 439, 240},    {1, 1, 639, 40},         {-1, -1, 240, 439},
      {-2.2f, 1.2f, 0, 0}, {1.0f, -1.2f, 639, 479}, {-2.2f, -1.2f, 0, 479},
  };
  for (const auto& c : cases) {
    Screen s;
    s.display.DrawPoint(c.x, c.y, 9);
    const Frame& f = s.display.CurrentFrame();
    EXPECT_EQ(CountNonZero(f), 1) << c.x << "," << c.y;
    EXPECT_EQ(f.At(c.column, c.row), 9) << c.x << "," << c.y;
  }
}

TEST(Graphics, IgnoresPointsOffScreenAndNonFiniteCoordinates) {
  Screen s;
  Display& d = s.display;
  d.DrawPoint(1.01f, 0);
  d.DrawPoint(0, -1.21f);
  d.DrawPoint(kNaN, 0);
  d.DrawPoint(0, kInf);
  d.DrawLine(kNaN, 0, 0.5f, 0.5f);
  d.DrawLine(0, 0, kInf, 0);
  d.DrawLine(0, kNaN, 0.5f, 0.5f, 15, LineMode::FilledBox);
  d.DrawLine(5, 5, 6, 6);  // wholly off screen
  d.DrawCircle(kNaN, 0, 0.5f);
  d.DrawCircle(0, 0, kNaN);
  d.DrawCircle(0, 0, 1e30f);  // the screen lies inside it
  EXPECT_EQ(CountNonZero(d.CurrentFrame()), 0);

  // Far endpoints are clipped, not walked: the line crosses the whole screen at once.
  d.DrawLine(-1e30f, 0, 1e30f, 0, 2);
  const Frame& f = d.CurrentFrame();
  for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(f.At(x, 240), 2) << x;
  EXPECT_EQ(CountNonZero(f), kScreenWidth);
}

// The pixel of a position rounds as std::nearbyint does, halves to even, on both sides of zero
// and off the screen.
TEST(Graphics, PixelPositionsRoundHalvesToEven) {
  const double positions[] = {0.5,   1.5,   2.5,    -0.5,    -0.49,  638.5, 639.5, 639.49,
                              12.25, 99.75, 1e-300, -1e-300, 4.5e15, -7e20, kNaN,  kInf};
  for (const double p : positions) {
    const std::optional<Pixel> got = PixelMapping::Rounded(p, 10.5);
    const double want = std::nearbyint(p);
    if (want >= 0 && want <= kScreenWidth - 1) {
      ASSERT_TRUE(got) << p;
      EXPECT_EQ(got->column, static_cast<int>(want)) << p;
      EXPECT_EQ(got->row, 10) << p;
    } else {
      EXPECT_FALSE(got) << p;
    }
  }
}

// A window in which world coordinates are pixel columns and rows counted from the bottom.
struct PixelScreen : Screen {
  PixelScreen() { display.SetWindow(0, 0, 639, 479); }
};

TEST(Graphics, LineSetsBothEndsAndOnePixelPerStep) {
  PixelScreen s;
  s.display.DrawLine(10, 479 - 20, 30, 479 - 28, 5);  // pixel (10,20) to (30,28)
  const Frame& f = s.display.CurrentFrame();
  EXPECT_EQ(f.At(10, 20), 5);
  EXPECT_EQ(f.At(30, 28), 5);
  EXPECT_EQ(CountNonZero(f), 21);
  for (int x = 10; x <= 30; ++x) {
    int inColumn = 0;
    for (int y = 0; y < kScreenHeight; ++y) inColumn += f.At(x, y) != 0;
    EXPECT_EQ(inColumn, 1) << x;
  }
  // A line running off the screen keeps its on-screen part.
  PixelScreen t;
  t.display.DrawLine(600, 100, 700, 100, 5);
  EXPECT_EQ(CountNonZero(t.display.CurrentFrame()), 40);
}

TEST(Graphics, FilledBoxCoversItsCornersInclusive) {
  Screen s;
  s.display.DrawLine(0, 0, -1, -1, 3, LineMode::FilledBox);  // pixels (240..439, 240..439)
  const Frame& f = s.display.CurrentFrame();
  EXPECT_EQ(CountNonZero(f), 200 * 200);
  EXPECT_EQ(f.At(240, 240), 3);
  EXPECT_EQ(f.At(439, 439), 3);
  EXPECT_EQ(f.At(239, 300), 0);
  EXPECT_EQ(f.At(300, 440), 0);

  // Partly off screen: clipped to it. Colours keep their low four bits.
  PixelScreen t;
  t.display.DrawLine(630, 5, 700, -50, 16 + 6, LineMode::FilledBox);
  EXPECT_EQ(CountNonZero(t.display.CurrentFrame()), 10 * 6);
  EXPECT_EQ(t.display.CurrentFrame().At(639, 479), 6);
}

TEST(Graphics, CircleRadiusIsInWorldXUnits) {
  PixelScreen s;
  s.display.DrawCircle(320, 240, 10, 12);
  const Frame& f = s.display.CurrentFrame();
  for (auto [x, y] : {std::pair{330, 239}, {310, 239}, {320, 229}, {320, 249}}) {
    EXPECT_EQ(f.At(x, y), 12) << x << "," << y;
  }
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (f.At(x, y) == 0) continue;
      const double r = std::hypot(x - 320.0, y - 239.0);
      ASSERT_NEAR(r, 10.0, 0.75) << x << "," << y;
    }
  }
  // Centred off screen: only the part on the screen is drawn.
  PixelScreen t;
  t.display.DrawCircle(-5, 240, 10, 12);
  EXPECT_GT(CountNonZero(t.display.CurrentFrame()), 0);
  EXPECT_EQ(t.display.CurrentFrame().At(5, 239), 12);
}

TEST(Modes, SwitchingClearsAndKeepsTheLastGraphicsScreen) {
  Screen s;
  Display& d = s.display;
  EXPECT_EQ(&d.LastGraphicsFrame(), &d.CurrentFrame());
  d.DrawPoint(0, 0, 7);
  d.MoveCursor(4, 4);
  d.PrintText("F", false);
  d.SetScreenMode(ScreenMode::Text);
  EXPECT_EQ(CountNonZero(d.CurrentFrame()), 0);
  EXPECT_EQ(d.CurrentFrame().TextRow(4), std::string(80, ' '));
  EXPECT_EQ(d.CursorRow(), 1);
  EXPECT_EQ(d.CursorColumn(), 1);
  EXPECT_EQ(d.LastGraphicsFrame().At(439, 240), 7);
  EXPECT_EQ(d.LastGraphicsFrame().TextRow(4).substr(3, 1), "F");
}

TEST(Keys, OneExtendedKeyIsOneReadOfTwoCharacters) {
  Screen s({ExtendedKey(kScanUp), "a"});
  Display& d = s.display;
  EXPECT_FALSE(d.CloseRequested());
  EXPECT_EQ(d.ReadKey(), std::string("\0H", 2));
  EXPECT_EQ(d.ReadKey(), "a");
  EXPECT_FALSE(d.CloseRequested());  // one more pass without a key comes first
  EXPECT_EQ(d.ReadKey(), "");
  EXPECT_TRUE(d.CloseRequested());
  EXPECT_EQ(d.ReadKey(), "");
}

TEST(Keys, TokensNameKeys) {
  struct Case {
    const char* token;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"Home", ExtendedKey(71)},
      {"End", ExtendedKey(79)},
      {"Left", ExtendedKey(75)},
      {"Right", ExtendedKey(77)},
      {"PgUp", ExtendedKey(73)},
      {"PgDn", ExtendedKey(81)},
      {"Up", ExtendedKey(72)},
      {"Down", ExtendedKey(80)},
      {"F1", ExtendedKey(59)},
      {"F10", ExtendedKey(68)},
      {"F11", ExtendedKey(133)},
      {"F12", ExtendedKey(134)},
      {"Enter", "\r"},
      {"Esc", "\x1b"},
      {"Tab", "\t"},
      {"Space", " "},
      {"L", "L"},
      {"f", "f"},
      {"#", "#"},
      {"home", std::nullopt},
      {"F13", std::nullopt},
      {"", std::nullopt},
      {"ab", std::nullopt},
      {"\x01", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyFromToken(c.token), c.key) << c.token;
}

TEST(Clock, IsVirtualAndWrapsAtMidnight) {
  OffscreenHost defaultHost({});
  EXPECT_EQ(defaultHost.ClockSeconds(), 36000.0);

  OffscreenHost host({}, 86399.9);
  Display d(host);
  d.Pause(0.2);
  EXPECT_NEAR(d.ClockSeconds(), 0.1, 1e-6);
  d.Pause(-5);
  d.Pause(std::numeric_limits<double>::quiet_NaN());
  EXPECT_NEAR(d.ClockSeconds(), 0.1, 1e-6);
  d.Pause(3600);
  EXPECT_NEAR(d.ClockSeconds(), 3600.1, 1e-6);
  d.Present();
  EXPECT_EQ(host.PresentCount(), 1);
}

// Reads a PNG back as 8-bit RGB.
std::vector<png_byte> ReadPng(const std::string& path, png_uint_32* width, png_uint_32* height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  *width = image.width;
  *height = image.height;
  return rgb;
}

TEST(Files, PngAndTextRowsRoundTrip) {
  Screen s;
  Display& d = s.display;
  d.DrawPoint(0, 0, 12);
  d.DrawPoint(1, 1, 1);
  d.DrawPoint(-2.2f, -1.2f, 6);
  d.MoveCursor(30, 75);
  d.PrintText("fim", false);
  testing::TempDir dir;

  std::string error;
  const std::string png = (dir / "screen.png").string();
  ASSERT_TRUE(WritePng(png, d.CurrentFrame(), &error)) << error;
  png_uint_32 w = 0, h = 0;
  const auto rgb = ReadPng(png, &w, &h);
  ASSERT_EQ(w, 640u);
  ASSERT_EQ(h, 480u);
  for (auto [x, y, colour] : {std::tuple{439, 240, 12}, {639, 40, 1}, {0, 479, 6}, {1, 1, 0}}) {
    const png_byte* p = &rgb[(static_cast<std::size_t>(y) * 640 + x) * 3];
    EXPECT_EQ(p[0], kPalette[colour].r) << x << "," << y;
    EXPECT_EQ(p[1], kPalette[colour].g) << x << "," << y;
    EXPECT_EQ(p[2], kPalette[colour].b) << x << "," << y;
  }

  const std::string txt = (dir / "screen.txt").string();
  ASSERT_TRUE(WriteTextRows(txt, d.CurrentFrame(), &error)) << error;
  const std::string text = testing::ReadFile(txt);
  ASSERT_EQ(text.size(), 30u * 81u);
  const auto rows = testing::TextRows(text);
  ASSERT_EQ(rows.size(), 30u);
  EXPECT_EQ(rows[29], std::string(74, ' ') + "fim   ");

  const std::string missing = (dir / "no-such-dir" / "x.png").string();
  EXPECT_FALSE(WritePng(missing, d.CurrentFrame(), &error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;
  EXPECT_FALSE(WriteTextRows(missing, d.CurrentFrame(), &error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;
}

// A frame in which every colour meets every other at even and odd columns,
// each pixel's colour a function of its place.
Frame EveryColourPair() {
  Frame frame;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      frame.pixels[y * kScreenWidth + x] = static_cast<std::uint8_t>((x * (y % 16 + 1) + y) % 16);
    }
  }
  return frame;
}

std::vector<png_byte> ThroughPalette(const Frame& frame) {
  std::vector<png_byte> rgb;
  for (std::uint8_t index : frame.pixels) {
    rgb.insert(rgb.end(), {kPalette[index].r, kPalette[index].g, kPalette[index].b});
  }
  return rgb;
}

// The screen is written as 4-bit palette indexes, yet decodes to the same RGB
// pixels as the 24-bit picture of the same frame, in libpng and, where it is
// installed, in ImageMagick.
TEST(Files, IndexedPngDecodesToThePaletteColours) {
  const Frame frame = EveryColourPair();
  const std::vector<png_byte> expected = ThroughPalette(frame);
  testing::TempDir dir;
  const std::string indexed = (dir / "indexed.png").string();
  const std::string rgb = (dir / "rgb.png").string();
  std::string error;
  ASSERT_TRUE(WritePng(indexed, frame, &error)) << error;
  ASSERT_TRUE(WriteRgbPng(rgb, kScreenWidth, kScreenHeight, expected.data(), &error)) << error;

  const std::string bytes = testing::ReadFile(indexed);
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(bytes[24], 4) << "bit depth";
  EXPECT_EQ(bytes[25], 3) << "colour type: palette";

  for (const std::string& file : {indexed, rgb}) {
    png_uint_32 w = 0, h = 0;
    EXPECT_TRUE(ReadPng(file, &w, &h) == expected) << file;
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
  }
  const std::string decoded = (dir / "decoded.rgb").string();
  const std::string convert = "convert " + testing::ShellQuote(indexed) +
                              " -depth 8 rgb:" + testing::ShellQuote(decoded) + " 2>/dev/null";
  if (std::system(convert.c_str()) == 0 && std::filesystem::exists(decoded)) {
    const std::string pixels = testing::ReadFile(decoded);
    EXPECT_TRUE(pixels == std::string(expected.begin(), expected.end())) << "ImageMagick";
  }
}

}  // namespace
}  // namespace tensavg

namespace tensavg {
namespace {

// Pieces are consumed in order whatever order they finish in, and no more
// than `ahead` are worked on or waiting to be consumed at any time.
TEST(RunInOrder, ConsumesInOrderWithinTheLimit) {
  for (const unsigned threads : {1u, 3u, 8u}) {
    std::mutex mutex;
    int outstanding = 0, most = 0;
    std::vector<std::size_t> order;
    RunInOrder<std::size_t>(
        50, threads, 4,
        [&](std::size_t p) {
          {
            std::lock_guard lock(mutex);
            most = std::max(most, ++outstanding);
          }
          // Later pieces finish first.
          std::this_thread::sleep_for(std::chrono::microseconds((50 - p) % 7 * 200));
          return p * p;
        },
        [&](std::size_t p, std::size_t& square) {
          {
            std::lock_guard lock(mutex);
            --outstanding;
          }
          EXPECT_EQ(square, p * p);
          order.push_back(p);
        });
    ASSERT_EQ(order.size(), 50u) << threads;
    for (std::size_t p = 0; p < order.size(); ++p) EXPECT_EQ(order[p], p) << threads;
    EXPECT_LE(most, 5) << threads;  // and one more while a piece is consumed
  }
}

// A failure in a piece or in its consumer ends the run and comes out of it;
// nothing after the failing piece is consumed.
TEST(RunInOrder, FailuresEndTheRun) {
  for (const bool inWork : {true, false}) {
    std::vector<std::size_t> consumed;
    EXPECT_THROW(RunInOrder<int>(
                     40, 6, 8,
                     [&](std::size_t p) {
                       if (inWork && p == 17) throw std::runtime_error("piece");
                       return static_cast<int>(p);
                     },
                     [&](std::size_t p, int&) {
                       if (!inWork && p == 17) throw std::runtime_error("consumer");
                       consumed.push_back(p);
                     }),
                 std::runtime_error);
    EXPECT_EQ(consumed.size(), 17u) << inWork;
  }
}

TEST(RunEach, RunsEveryPieceOnceAndPassesOnAFailure) {
  for (const unsigned threads : {1u, 2u, 7u}) {
    std::vector<std::atomic<int>> runs(1000);
    std::atomic<int> onCaller{0};
    const auto caller = std::this_thread::get_id();
    RunEach(runs.size(), threads, [&](std::size_t p) {
      ++runs[p];
      if (std::this_thread::get_id() == caller) ++onCaller;
    });
    for (std::size_t p = 0; p < runs.size(); ++p) ASSERT_EQ(runs[p], 1) << threads << " " << p;
    // The calling thread works too; with one thread it does everything.
    if (threads == 1) {
      EXPECT_EQ(onCaller, 1000);
    }
  }
  // A failure reaches the caller; no new piece starts once one has failed
  // (counted on one thread, where the order is fixed: other threads may take
  // every piece before the failing one ends).
  for (const unsigned threads : {1u, 4u}) {
    std::atomic<int> started{0};
    EXPECT_THROW(RunEach(1000, threads,
                         [&](std::size_t p) {
                           ++started;
                           if (p == 10) throw std::runtime_error("piece");
                         }),
                 std::runtime_error);
    if (threads == 1) {
      EXPECT_EQ(started, 11);
    }
  }
}

TEST(WorkerPool, LendsTheSameThreadsToRunAfterRun) {
  // Runs of every size through one pool, a failing one among them: each
  // piece once, the failure passed on, the pool still whole after it, and no
  // more threads than the pool was given ever at work at once.
  for (const unsigned poolThreads : {1u, 4u}) {
    WorkerPool pool(poolThreads);
    std::set<std::thread::id> seen;
    std::mutex mutex;
    for (const std::size_t count : {0u, 1u, 3u, 500u, 2u, 1000u}) {
      for (const unsigned threads : {1u, 3u, 8u}) {
        std::vector<std::atomic<int>> runs(count);
        std::atomic<int> atWork{0}, most{0};
        RunEach(&pool, count, threads, [&](std::size_t p) {
          const int now = ++atWork;
          int m = most.load();
          while (now > m && !most.compare_exchange_weak(m, now)) {
          }
          ++runs[p];
          {
            std::lock_guard lock(mutex);
            seen.insert(std::this_thread::get_id());
          }
          --atWork;
        });
        for (std::size_t p = 0; p < count; ++p) ASSERT_EQ(runs[p], 1) << count << " " << p;
        EXPECT_LE(most, static_cast<int>(std::min(threads, poolThreads)));
      }
      EXPECT_THROW(RunEach(&pool, 100, 8,
                           [&](std::size_t p) {
                             if (p == 50) throw std::runtime_error("piece");
                           }),
                   std::runtime_error);
    }
    // The caller and the pool's own workers, started once: no new thread
    // for each run.
    EXPECT_LE(seen.size(), poolThreads);
  }
}

}  // namespace
}  // namespace tensavg

namespace tensavg {
namespace {

TEST(WorkThreads, FollowTheCoresTheLimitAndTheAddressSpace) {
  constexpr std::uint64_t kMB = 1 << 20;
  struct Case {
    unsigned cores, limit;
    std::optional<std::uint64_t> freeAddress;
    unsigned expected;
  } cases[] = {
      {1, 16, std::nullopt, 1},   {15, 16, std::nullopt, 15},
      {32, 16, std::nullopt, 16}, {0, 16, std::nullopt, 1},
      {8, 0, std::nullopt, 1},    {15, 16, 40 * kMB, 5},
      {15, 16, 4 * kMB, 1},       {15, 16, 0, 1},
      {4, 16, 1024 * kMB, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ThreadsWithin(c.cores, c.limit, c.freeAddress), c.expected)
        << c.cores << " cores, limit " << c.limit << ", "
        << (c.freeAddress ? std::to_string(*c.freeAddress) : "no") << " free bytes";
  }
}

// The affinity mask is per thread, so a thread of its own can be narrowed
// without changing the other tests' cores.
TEST(WorkThreads, CountTheCoresOfTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &all)) cpus.push_back(c);
  }
  for (const std::size_t n : {std::size_t{1}, std::size_t{2}}) {
    if (cpus.size() < n) continue;
    unsigned seen = 0;
    std::thread([&] {
      cpu_set_t narrow;
      CPU_ZERO(&narrow);
      for (std::size_t i = 0; i < n; ++i) CPU_SET(cpus[i], &narrow);
      if (sched_setaffinity(0, sizeof narrow, &narrow) == 0) seen = WorkThreads(16);
    }).join();
    EXPECT_EQ(seen, n);
  }
}

TEST(WorkerThread, RunsItsBodyOnTheSmallStack) {
  std::size_t stackBytes = 0;
  bool ran = false;
  {
    WorkerThread worker([&] {
      pthread_attr_t attributes;
      if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
      pthread_attr_getstacksize(&attributes, &stackBytes);
      pthread_attr_destroy(&attributes);
      ran = true;
    });
  }  // joined here
  ASSERT_TRUE(ran);
  EXPECT_GE(stackBytes, kWorkerStackBytes);
  EXPECT_LT(stackBytes, kWorkerStackBytes + (64u << 10));
}

}  // namespace
}  // namespace tensavg
