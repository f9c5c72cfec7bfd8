// A host with no screen: keys come from a script, time from a virtual clock, and frames go
// nowhere (the caller saves what it wants at the end).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/host.h"

namespace tensavg {

class OffscreenHost : public Host {
 public:
  // `keys` are returned one per ReadKey, in order; `clockStart` is in seconds since midnight.
  explicit OffscreenHost(std::vector<std::string> keys, double clockStart = 36000.0);

  // The next scripted key, or "" once they are used up.
  std::string ReadKey() override;
  double ClockSeconds() override { return clock_; }
  // Advances the virtual clock at once; a negative or non-finite wait does nothing.
  void Wait(double seconds, const Frame& frame) override;
  void Present(const Frame&) override { ++presents_; }
  // True after the first ReadKey that found no key left, so that the program makes one pass
  // without a key after the last one and then ends.
  bool CloseRequested() override { return scriptEnded_; }

  int PresentCount() const { return presents_; }

 private:
  std::vector<std::string> keys_;
  std::size_t next_ = 0;
  bool scriptEnded_ = false;
  double clock_;  // seconds since midnight, in [0, 86400)
  int presents_ = 0;
};

}  // namespace tensavg
