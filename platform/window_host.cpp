// The window host on SDL2. The window surface is drawn in software: every
// frame pixel becomes a scale x scale block of its palette colour, so the
// picture is exact at any whole factor and never smoothed. Only the part of
// the frame that changed since the last present is drawn and sent to the
// window system, which keeps the blinking of an idle screen cheap; after a
// resize or an exposure the whole window is drawn and sent.
//
// SDL is opened with dlopen when a window is made rather than linked: it
// brings in dozens of the window system's libraries, and a headless run or
// the report should not spend its start-up loading them.
#include "platform/window_host.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/keys.h"

namespace tensavg {
namespace {

constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";
constexpr const char* kDesktopName = "tensavg";

// The SDL functions called here, without their SDL_ prefix. SDL_BlitSurface
// is a macro for SDL_UpperBlit, the function the library exports.
#define TENSAVG_SDL_FUNCTIONS(X) \
  X(CreateRGBSurfaceWithFormat)  \
  X(CreateWindow)                \
  X(DestroyWindow)               \
  X(FillRect)                    \
  X(FreeSurface)                 \
  X(GetCurrentVideoDriver)       \
  X(GetDisplayUsableBounds)      \
  X(GetError)                    \
  X(GetWindowSurface)            \
  X(Init)                        \
  X(LockSurface)                 \
  X(MapRGB)                      \
  X(PollEvent)                   \
  X(Quit)                        \
  X(SetHint)                     \
  X(SetWindowIcon)               \
  X(SetWindowMinimumSize)        \
  X(SetWindowTitle)              \
  X(StartTextInput)              \
  X(UnlockSurface)               \
  X(UpdateWindowSurface)         \
  X(UpdateWindowSurfaceRects)    \
  X(UpperBlit)                   \
  X(WaitEventTimeout)

std::string DlError() {
  const char* reason = dlerror();
  return reason ? reason : "unknown dynamic loader error";
}

// The loaded SDL library and its functions. It is unloaded when this goes
// away, which must be after SDL_Quit.
class Sdl {
 public:
  // Null, with the loader's reason in `error`, when the library or one of
  // its functions cannot be found.
  static std::unique_ptr<Sdl> Load(std::string& error) {
    void* handle = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      error = DlError();
      return nullptr;
    }
    std::unique_ptr<Sdl> sdl(new Sdl(handle));
    const auto find = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
      if (!function) error = DlError();
      return function != nullptr;
    };
#define TENSAVG_SDL_FIND(name) \
  if (!find(sdl->name, "SDL_" #name)) return nullptr;
    TENSAVG_SDL_FUNCTIONS(TENSAVG_SDL_FIND)
#undef TENSAVG_SDL_FIND
    return sdl;
  }

  Sdl(const Sdl&) = delete;
  Sdl& operator=(const Sdl&) = delete;
  ~Sdl() {
    dlclose(handle_);
  }

#define TENSAVG_SDL_POINTER(name) decltype(&SDL_##name) name = nullptr;
  TENSAVG_SDL_FUNCTIONS(TENSAVG_SDL_POINTER)
#undef TENSAVG_SDL_POINTER

 private:
  explicit Sdl(void* handle) : handle_(handle) {}

  void* handle_;
};

constexpr int kMaxScale = 16;
// How long a note stays in the title bar.
constexpr std::chrono::seconds kNoteShown{3};
// The automatic scale leaves a tenth of the desktop for the window frame.
constexpr double kDesktopShare = 0.9;

using Pixels = FramePixels;

// A rectangle of frame pixels, x0 <= x < x1 and y0 <= y < y1.
struct Region {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

constexpr Region kWholeFrame{0, 0, kScreenWidth, kScreenHeight};

// The smallest region holding every pixel where the two pictures differ.
Region ChangedRegion(const Pixels& before, const Pixels& after) {
  Region r{kScreenWidth, kScreenHeight, 0, 0};
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint8_t* a = before.data() + y * kScreenWidth;
    const std::uint8_t* b = after.data() + y * kScreenWidth;
    if (std::memcmp(a, b, kScreenWidth) == 0) continue;
    int first = 0;
    while (a[first] == b[first]) ++first;
    int last = kScreenWidth - 1;
    while (a[last] == b[last]) --last;
    r.x0 = std::min(r.x0, first);
    r.x1 = std::max(r.x1, last + 1);
    r.y0 = std::min(r.y0, y);
    r.y1 = y + 1;
  }
  return r;
}

struct KeyPress {
  std::string key;
  bool fromKeypad = false;  // a keypad digit standing for a movement key
};

// The physical key behind a key event, and whether the event is one of its
// automatic repeats.
struct KeyOrigin {
  int source = -1;  // SDL's scan code; -1 for text that came without a key
  bool repeat = false;
};

// The keys that come as key presses rather than as typed text. The keypad's
// digits stand for the movement keys while Num Lock is off; with Num Lock on
// they arrive as text.
std::optional<KeyPress> KeyFromKeyDown(const SDL_Keysym& key) {
  const auto keypad = [&key](unsigned char scanCode) -> std::optional<KeyPress> {
    if (key.mod & KMOD_NUM) return std::nullopt;
    return KeyPress{ExtendedKey(scanCode), true};
  };
  switch (key.sym) {
    case SDLK_HOME:
      return KeyPress{ExtendedKey(kScanHome)};
    case SDLK_END:
      return KeyPress{ExtendedKey(kScanEnd)};
    case SDLK_LEFT:
      return KeyPress{ExtendedKey(kScanLeft)};
    case SDLK_RIGHT:
      return KeyPress{ExtendedKey(kScanRight)};
    case SDLK_PAGEUP:
      return KeyPress{ExtendedKey(kScanPgUp)};
    case SDLK_PAGEDOWN:
      return KeyPress{ExtendedKey(kScanPgDn)};
    case SDLK_UP:
      return KeyPress{ExtendedKey(kScanUp)};
    case SDLK_DOWN:
      return KeyPress{ExtendedKey(kScanDown)};
    case SDLK_KP_7:
      return keypad(kScanHome);
    case SDLK_KP_1:
      return keypad(kScanEnd);
    case SDLK_KP_4:
      return keypad(kScanLeft);
    case SDLK_KP_6:
      return keypad(kScanRight);
    case SDLK_KP_9:
      return keypad(kScanPgUp);
    case SDLK_KP_3:
      return keypad(kScanPgDn);
    case SDLK_KP_8:
      return keypad(kScanUp);
    case SDLK_KP_2:
      return keypad(kScanDown);
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return KeyPress{std::string(1, kEnter)};
    case SDLK_ESCAPE:
      return KeyPress{std::string(1, kEscape)};
    case SDLK_TAB:
      return KeyPress{std::string(1, kTab)};
    case SDLK_F11:
      return KeyPress{ExtendedKey(kScanF11)};
    case SDLK_F12:
      return KeyPress{ExtendedKey(kScanF12)};
    default:
      break;
  }
  if (key.sym >= SDLK_F1 && key.sym <= SDLK_F10) {
    return KeyPress{ExtendedKey(static_cast<unsigned char>(kScanF1 + (key.sym - SDLK_F1)))};
  }
  return std::nullopt;
}

// The video drivers to try, named by the environment: X11 when DISPLAY is
// set, Wayland when WAYLAND_DISPLAY is. Never SDL's invisible off-screen
// driver or the console's framebuffer, unless SDL_VIDEODRIVER asks for them.
// Empty when there is no window system to try.
std::string DesktopVideoDrivers(std::string& where) {
  std::string drivers;
  for (const auto& [variable, driver] :
       {std::pair{"DISPLAY", "x11"}, {"WAYLAND_DISPLAY", "wayland"}}) {
    const char* value = std::getenv(variable);
    if (!value || !*value) continue;
    if (!drivers.empty()) drivers += ',';
    drivers += driver;
    if (!where.empty()) where += ", ";
    where.append(variable).append("=").append(value);
  }
  return drivers;
}

// The largest whole factor at which the picture fits in the given share of
// the desktop's usable part (at least 1); none when SDL cannot tell its size.
std::optional<int> FittingScale(const Sdl& sdl, int width, double share, SDL_Rect& usable) {
  if (sdl.GetDisplayUsableBounds(0, &usable) != 0) return std::nullopt;
  const int byWidth = static_cast<int>(usable.w * share) / width;
  const int byHeight = static_cast<int>(usable.h * share) / kScreenHeight;
  return std::clamp(std::min(byWidth, byHeight), 1, kMaxScale);
}

// The factor asked for, or the largest that fits with room to spare for the
// window's frame. One asked for that does not fit the desktop at all is
// reduced to the largest that does, with a line on standard error.
int ChooseScale(const Sdl& sdl, int width, int asked) {
  SDL_Rect usable{};
  if (asked <= 0) return FittingScale(sdl, width, kDesktopShare, usable).value_or(1);
  const int scale = std::min(asked, kMaxScale);
  const std::optional<int> fits = FittingScale(sdl, width, 1.0, usable);
  if (!fits || scale <= *fits) return scale;
  std::cerr << "tensavg: --scale " << asked << " needs a " << width * scale << "x"
            << kScreenHeight * scale << " window, larger than the desktop's " << usable.w << "x"
            << usable.h << "; using --scale " << *fits << '\n';
  return *fits;
}

// The window's icon, 16 x 16, drawn at twice that: the net with three axes
// marked. '.' is transparent; the other letters are palette colours.
constexpr std::array<std::string_view, 16> kIcon = {
    ".......WW.......", "....WWWWWWWW....", "...WWkkkkkkWW...", "..WkkkkkkkkkkW..",
    ".WWkkkkkkkrrkWW.", ".WkkkkkkkkrrkkW.", ".WkkkkkkkkkkkkW.", "WWkkkkkggkkkkkWW",
    "WWkkkkkggkkkkkWW", ".WkkyykkkkkkkkW.", ".WkkyykkkkkkkkW.", ".WWkkkkkkcckkWW.",
    "..WkkkkkkcckkW..", "...WWkkkkkkWW...", "....WWWWWWWW....", ".......WW.......",
};
constexpr int kIconMagnification = 2;

// The icon's pixel for a letter, as 0xAARRGGBB.
std::uint32_t IconPixel(char letter) {
  const auto opaque = [](std::uint8_t index) {
    const Rgb c = kPalette[index];
    return 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
  };
  switch (letter) {
    case 'W':
      return opaque(kWhite);
    case 'k':
      return opaque(kBlack);
    case 'g':
      return opaque(kDarkGrey);
    case 'r':
      return opaque(12);  // light red
    case 'y':
      return opaque(14);  // yellow
    case 'c':
      return opaque(11);  // light cyan
    default:
      return 0;
  }
}

// Gives the window its icon; a window without one still works.
void SetIcon(const Sdl& sdl, SDL_Window* window) {
  constexpr int side = static_cast<int>(kIcon.size()) * kIconMagnification;
  SDL_Surface* icon = sdl.CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;
  auto* base = static_cast<std::uint8_t*>(icon->pixels);
  for (int y = 0; y < side; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(base + y * icon->pitch);
    for (int x = 0; x < side; ++x) {
      row[x] = IconPixel(kIcon[y / kIconMagnification][x / kIconMagnification]);
    }
  }
  sdl.SetWindowIcon(window, icon);
  sdl.FreeSurface(icon);
}

class WindowHost final : public Host {
 public:
  // Takes SDL once it has been started, to stop it and unload it at the end.
  explicit WindowHost(std::unique_ptr<Sdl> sdl) : sdl_(std::move(sdl)) {}
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  ~WindowHost() override {
    if (staging_) sdl_->FreeSurface(staging_);
    if (window_) sdl_->DestroyWindow(window_);
    sdl_->Quit();
  }

  // False, with the reason in `error`, when the window cannot be made.
  bool Open(const WindowOptions& opts, std::string& error) {
    panelWidth_ = std::max(0, opts.panelWidth);
    const int scale = ChooseScale(*sdl_, PictureWidth(), opts.scale);
    title_ = opts.title;
    window_ =
        sdl_->CreateWindow(opts.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                           PictureWidth() * scale, kScreenHeight * scale, SDL_WINDOW_RESIZABLE);
    if (!window_) {
      error = sdl_->GetError();
      return false;
    }
    sdl_->SetWindowMinimumSize(window_, PictureWidth(), kScreenHeight);
    SetIcon(*sdl_, window_);
    sdl_->StartTextInput();
    Layout();
    Redraw();
    return true;
  }

  std::string ReadKey() override {
    PumpEvents();
    return keys_.Take();
  }

  double ClockSeconds() override {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto whole = floor<seconds>(now);
    const std::time_t t = system_clock::to_time_t(whole);
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
           duration<double>(now - whole).count();
  }

  void Wait(double seconds, const Frame& frame) override {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(seconds, 0.0)));
    Present(frame);
    for (;;) {
      PumpEvents();
      if (closeRequested_) return;
      const double left =
          std::chrono::duration<double, std::milli>(deadline - Clock::now()).count();
      if (left <= 0) return;
      // Sleeps in the window system's event wait; a key, an exposure or a
      // close wakes it early.
      const int ms = static_cast<int>(std::min(std::ceil(left), static_cast<double>(INT_MAX)));
      SDL_Event event;
      if (sdl_->WaitEventTimeout(&event, ms)) HandleEvent(event);
    }
  }

  void Present(const Frame& frame) override {
    const Region changed = needFull_ ? kWholeFrame : ChangedRegion(shown_, frame.pixels);
    shown_ = frame.pixels;
    if (needFull_) {
      Redraw();
    } else if (!changed.Empty()) {
      Draw(changed);
    }
  }

  bool CloseRequested() override {
    PumpEvents();
    return closeRequested_;
  }

  void ShowPanel(const std::vector<std::uint8_t>& rgb) override {
    if (panelWidth_ == 0 ||
        rgb.size() != static_cast<std::size_t>(panelWidth_) * kScreenHeight * 3) {
      return;
    }
    panel_ = rgb;
    if (needFull_) return;  // the next full redraw paints it
    if (const std::optional<SDL_Rect> area = PaintPanel()) {
      SDL_Rect source = *area;
      if (staging_) {
        SDL_Rect destination = source;
        sdl_->UpperBlit(staging_, &source, sdl_->GetWindowSurface(window_), &destination);
      }
      sdl_->UpdateWindowSurfaceRects(window_, &source, 1);
    }
  }

  void ShowNote(const std::string& note) override {
    sdl_->SetWindowTitle(window_, (title_ + "  [" + note + "]").c_str());
    noteUntil_ = std::chrono::steady_clock::now() + kNoteShown;
    noteShown_ = true;
  }

 private:
  void PumpEvents() {
    SDL_Event event;
    while (sdl_->PollEvent(&event)) HandleEvent(event);
    FlushKeypad();
    if (needFull_) Redraw();
    if (noteShown_ && std::chrono::steady_clock::now() >= noteUntil_) {
      sdl_->SetWindowTitle(window_, title_.c_str());
      noteShown_ = false;
    }
  }

  void HandleEvent(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:  // also what SDL makes of SIGINT
        closeRequested_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested_ = true;
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) Layout();
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) needFull_ = true;
        break;
      case SDL_KEYDOWN: {
        FlushKeypad();
        const KeyOrigin origin{static_cast<int>(event.key.keysym.scancode), event.key.repeat != 0};
        if (!origin.repeat) keys_.Down(origin.source);
        typedBy_.reset();
        if (auto press = KeyFromKeyDown(event.key.keysym)) {
          if (press->fromKeypad) {
            keypad_ = std::pair{std::move(press->key), origin};
            typedBy_ = origin;
          } else {
            keys_.Add(std::move(press->key), origin.source, origin.repeat);
          }
        } else {
          // The text this key types follows as a text event.
          typedBy_ = origin;
        }
        break;
      }
      case SDL_KEYUP: {
        FlushKeypad();
        const int source = static_cast<int>(event.key.keysym.scancode);
        keys_.Up(source);
        if (typedBy_ && typedBy_->source == source) typedBy_.reset();
        break;
      }
      case SDL_TEXTINPUT: {
        // A keypad key that typed a digit was not a movement key, whatever
        // SDL believed about Num Lock.
        keypad_.reset();
        const KeyOrigin origin = typedBy_.value_or(KeyOrigin{});
        typedBy_.reset();
        // Printable ASCII only; the bytes of any other character are >= 128.
        for (char c : std::string_view(event.text.text)) {
          if (c >= ' ' && c <= '~') keys_.Add(std::string(1, c), origin.source, origin.repeat);
        }
        break;
      }
      default:
        break;
    }
  }

  // The key press and the text it typed are queued together, so once the
  // events at hand are handled a keypad movement key is known to be one.
  void FlushKeypad() {
    if (keypad_) {
      keys_.Add(std::move(keypad_->first), keypad_->second.source, keypad_->second.repeat);
      typedBy_.reset();
    }
    keypad_.reset();
  }

  // Fits the picture to the window's size: the largest whole factor that fits
  // (at least 1), centred, black around it.
  void Layout() {
    SDL_Surface* surface = sdl_->GetWindowSurface(window_);
    if (!surface) return;
    scale_ = std::max(1, std::min(surface->w / PictureWidth(), surface->h / kScreenHeight));
    offsetX_ = (surface->w - PictureWidth() * scale_) / 2;
    offsetY_ = (surface->h - kScreenHeight * scale_) / 2;
    // The pixels are written as 32-bit words; a window of another depth gets
    // them through a copy that SDL converts.
    if (staging_) {
      sdl_->FreeSurface(staging_);
      staging_ = nullptr;
    }
    if (surface->format->BytesPerPixel != 4) {
      staging_ =
          sdl_->CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
    }
    const SDL_PixelFormat* format = staging_ ? staging_->format : surface->format;
    for (std::size_t i = 0; i < kPalette.size(); ++i) {
      colours_[i] = sdl_->MapRGB(format, kPalette[i].r, kPalette[i].g, kPalette[i].b);
    }
    background_ = sdl_->MapRGB(format, 0, 0, 0);
    needFull_ = true;
  }

  // The whole window, border and all: black, and the last frame shown. After
  // a resize or an exposure the window system holds nothing of the window
  // that can be trusted, so all of it is sent.
  void Redraw() {
    needFull_ = false;
    SDL_Surface* surface = sdl_->GetWindowSurface(window_);
    SDL_Surface* target = Target();
    if (!target) return;
    sdl_->FillRect(target, nullptr, background_);
    Paint(kWholeFrame);
    PaintPanel();
    if (staging_) sdl_->UpperBlit(staging_, nullptr, surface, nullptr);  // SDL_BlitSurface
    sdl_->UpdateWindowSurface(window_);
  }

  SDL_Surface* Target() {
    SDL_Surface* surface = sdl_->GetWindowSurface(window_);
    if (!surface) return nullptr;
    return staging_ ? staging_ : surface;
  }

  // Draws the region of the shown frame, magnified, and sends it to the window.
  void Draw(const Region& region) {
    const std::optional<SDL_Rect> area = Paint(region);
    if (!area) return;
    SDL_Rect source = *area;
    if (staging_) {
      SDL_Rect destination = source;
      sdl_->UpperBlit(staging_, &source, sdl_->GetWindowSurface(window_),
                      &destination);  // SDL_BlitSurface
    }
    sdl_->UpdateWindowSurfaceRects(window_, &source, 1);
  }

  // Fills the part of `area` the cells of `cells` cover, in the locked `target`: cell (x, y) is
  // a square of scale_ pixels with its top-left corner at (originX + x * scale_,
  // offsetY_ + y * scale_), in the colour colourAt(x, y). Each row of cells is drawn once, in
  // its top line, and copied down.
  template <typename ColourAt>
  void FillCells(SDL_Surface* target, const SDL_Rect& area, int originX, const Region& cells,
                 ColourAt colourAt) {
    const int s = scale_;
    auto* base = static_cast<std::uint8_t*>(target->pixels);
    for (int y = cells.y0; y < cells.y1; ++y) {
      const int top = std::max(area.y, offsetY_ + y * s);
      const int bottom = std::min(area.y + area.h, offsetY_ + (y + 1) * s);
      if (top >= bottom) continue;
      auto* row = reinterpret_cast<std::uint32_t*>(base + top * target->pitch);
      for (int x = cells.x0; x < cells.x1; ++x) {
        const std::uint32_t colour = colourAt(x, y);
        const int left = std::max(area.x, originX + x * s);
        const int right = std::min(area.x + area.w, originX + (x + 1) * s);
        for (int px = left; px < right; ++px) row[px] = colour;
      }
      for (int line = top + 1; line < bottom; ++line) {
        std::memcpy(base + line * target->pitch + area.x * 4, row + area.x,
                    static_cast<std::size_t>(area.w) * 4);
      }
    }
  }

  // Draws the region of the shown frame, magnified, into the surface drawn
  // on; the window's rectangle it covers, none when that is empty.
  std::optional<SDL_Rect> Paint(const Region& region) {
    SDL_Surface* target = Target();
    if (!target) return std::nullopt;
    const int s = scale_;
    SDL_Rect area{std::max(0, offsetX_ + region.x0 * s), std::max(0, offsetY_ + region.y0 * s), 0,
                  0};
    area.w = std::min(target->w, offsetX_ + region.x1 * s) - area.x;
    area.h = std::min(target->h, offsetY_ + region.y1 * s) - area.y;
    if (area.w <= 0 || area.h <= 0) return std::nullopt;

    if (SDL_MUSTLOCK(target) && sdl_->LockSurface(target) != 0) return std::nullopt;
    FillCells(target, area, offsetX_, region,
              [&](int x, int y) { return colours_[shown_[y * kScreenWidth + x] & 0x0F]; });
    if (SDL_MUSTLOCK(target)) sdl_->UnlockSurface(target);
    return area;
  }

  // The screen and, when there is one, the panel to its right.
  int PictureWidth() const { return kScreenWidth + panelWidth_; }

  // Draws the panel, magnified as the screen is, to the screen's right; the
  // window's rectangle it covers, none when there is no panel yet or it lies
  // outside the window.
  std::optional<SDL_Rect> PaintPanel() {
    SDL_Surface* target = Target();
    if (!target || panel_.empty()) return std::nullopt;
    const int s = scale_;
    const int x0 = offsetX_ + kScreenWidth * s;
    SDL_Rect area{std::max(0, x0), std::max(0, offsetY_), 0, 0};
    area.w = std::min(target->w, x0 + panelWidth_ * s) - area.x;
    area.h = std::min(target->h, offsetY_ + kScreenHeight * s) - area.y;
    if (area.w <= 0 || area.h <= 0) return std::nullopt;
    if (SDL_MUSTLOCK(target) && sdl_->LockSurface(target) != 0) return std::nullopt;
    FillCells(target, area, x0, {0, 0, panelWidth_, kScreenHeight}, [&](int x, int y) {
      const std::uint8_t* rgb = panel_.data() + (static_cast<std::size_t>(y) * panelWidth_ + x) * 3;
      return sdl_->MapRGB(target->format, rgb[0], rgb[1], rgb[2]);
    });
    if (SDL_MUSTLOCK(target)) sdl_->UnlockSurface(target);
    return area;
  }

  std::unique_ptr<Sdl> sdl_;
  SDL_Window* window_ = nullptr;
  int panelWidth_ = 0;
  std::vector<std::uint8_t> panel_;  // panelWidth_ x kScreenHeight RGB; empty until shown
  SDL_Surface* staging_ = nullptr;
  int scale_ = 1;
  int offsetX_ = 0;
  int offsetY_ = 0;
  std::array<std::uint32_t, 16> colours_{};
  std::uint32_t background_ = 0;
  bool needFull_ = true;
  bool closeRequested_ = false;
  KeyQueue keys_;
  // A keypad movement key waiting to learn whether it typed a digit.
  std::optional<std::pair<std::string, KeyOrigin>> keypad_;
  // The key whose text event is expected next.
  std::optional<KeyOrigin> typedBy_;
  std::string title_;
  bool noteShown_ = false;
  std::chrono::steady_clock::time_point noteUntil_;
  Pixels shown_;
};

}  // namespace

std::unique_ptr<Host> MakeWindowHost(const WindowOptions& opts, std::string& error) {
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  std::string where;
  std::string drivers;
  if (!chosen || !*chosen) {
#if defined(__unix__) && !defined(__APPLE__)
    drivers = DesktopVideoDrivers(where);
    if (drivers.empty()) {
      error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
      return nullptr;
    }
#endif
  }
  std::unique_ptr<Sdl> sdl = Sdl::Load(error);
  if (!sdl) return nullptr;
  if (!drivers.empty()) sdl->SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  // Ctrl+C in the terminal reaches the program as a close request.
  sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
  // The name the desktop files the window under, whatever the program file
  // is called: X11's WM_CLASS and Wayland's application id, which SDL reads
  // from the environment when its video starts (a value already set there
  // wins), and the name SDL gives the desktop's other services.
  setenv("SDL_VIDEO_X11_WMCLASS", kDesktopName, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", kDesktopName, 0);
  sdl->SetHint(SDL_HINT_APP_NAME, kDesktopName);
  sdl->SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  sdl->SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  sdl->SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  if (sdl->Init(SDL_INIT_VIDEO) != 0) {
    error = where.empty() ? std::string(sdl->GetError()) : "cannot connect to " + where;
    sdl->Quit();
    return nullptr;
  }
  // Under X11 the window's pixels go straight to the server through shared
  // memory, only the rectangles that changed; SDL's default there (a texture
  // drawn by OpenGL) sends the whole window each time, which costs a software
  // renderer a good share of a processor while the screen only blinks.
  if (std::string_view(sdl->GetCurrentVideoDriver()) == "x11") {
    sdl->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  auto host = std::make_unique<WindowHost>(std::move(sdl));
  if (!host->Open(opts, error)) return nullptr;
  return host;
}

}  // namespace tensavg
