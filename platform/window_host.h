// The window host: shows the frame in a desktop window (SDL2), magnified by a
// whole factor without smoothing, and takes its keys from the keyboard and its
// time from the system clock. SDL is loaded only when a window is opened, so
// headless runs and the report do not pay for loading the window system's
// libraries.
#pragma once

#include <memory>
#include <string>

#include "platform/host.h"

namespace tensavg {

struct WindowOptions {
  std::string title;  // e.g. "TENSAVG - collection.dat"
  // Pixels per frame pixel; 0 picks the largest that fits the desktop with
  // room for the window's frame. A factor the desktop cannot hold is reduced
  // to the largest it can, with one line on standard error.
  int scale = 0;
  // Width of a panel shown to the screen's right (Host::ShowPanel); 0 for
  // none, the window then holding the screen alone.
  int panelWidth = 0;
};

// Opens the window, with the class "tensavg" for the desktop and the
// program's icon. Returns nullptr, with the reason in `error`, when no
// window system can be reached (no DISPLAY or WAYLAND_DISPLAY, SDL cannot be
// loaded, or it cannot start its video). Only one window host may exist at a
// time.
std::unique_ptr<Host> MakeWindowHost(const WindowOptions& opts, std::string& error);

// The one line to print when MakeWindowHost fails.
inline std::string NoDisplayMessage(const std::string& error) {
  return "tensavg: no display can be opened (" + error +
         "); run headless with --keys, --png and --text";
}

}  // namespace tensavg
