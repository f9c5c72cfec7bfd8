// Where a finished frame goes and where keys and time come from. The display
// draws into its own frame; a host only shows it, supplies keys and waits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/frame.h"

namespace tensavg {

class Host {
 public:
  virtual ~Host() = default;

  // Never waits. "" when no key waits, one character for an ordinary key, or a
  // zero byte followed by the scan code for an extended key.
  virtual std::string ReadKey() = 0;

  // Seconds since midnight, restarting at 0 at midnight.
  virtual double ClockSeconds() = 0;

  // Waits for the given number of seconds, keeping the shown frame current.
  virtual void Wait(double seconds, const Frame& frame) = 0;

  // Shows the frame as it stands.
  virtual void Present(const Frame& frame) = 0;

  // True once the operator (or the script) has asked the program to end.
  virtual bool CloseRequested() = 0;
  // A short note for the operator outside the screen itself (in a window, its title bar) that
  // goes away after a few seconds; a host with nowhere to show it ignores it.
  virtual void ShowNote(const std::string& /*note*/) {}
  // A picture to show beside the screen, kScreenHeight rows of RGB triples
  // from the top, as wide as its size says; a host with no room for it
  // ignores it. The screen is never covered or changed by it.
  virtual void ShowPanel(const std::vector<std::uint8_t>& /*rgb*/) {}
};

}  // namespace tensavg
