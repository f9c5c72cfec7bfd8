// The one host the tests draw on: keys from a script, a virtual clock, and a
// record of every wait and presentation, so that a test sees what a pass did
// between its keys.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host.h"

namespace tensavg::testing {

class TestHost : public Host {
 public:
  explicit TestHost(std::vector<std::string> keys = {}, double clockStart = 1000)
      : keys_(keys.begin(), keys.end()), clock_(clockStart) {}

  // Runs before key n (from 0) is handed out.
  std::function<void(int)> beforeKey;
  // When set, each wait keeps a copy of the frame it was shown.
  bool keepFrames = false;

  // The next key, or "" once the script is used up; from then on the host
  // asks the program to end, after the pass without a key.
  std::string ReadKey() override {
    if (beforeKey) beforeKey(reads_);
    ++reads_;
    if (keys_.empty()) {
      drained_ = true;
      return "";
    }
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
  }
  double ClockSeconds() override { return clock_; }
  void Wait(double seconds, const Frame& frame) override {
    waits.push_back(seconds);
    if (keepFrames) waitFrames.push_back(frame);
    clock_ += seconds;
  }
  void Present(const Frame&) override { ++presents_; }
  bool CloseRequested() override { return drained_; }

  int presents() const { return presents_; }
  double clock() const { return clock_; }

  std::vector<double> waits;
  std::vector<Frame> waitFrames;  // only with keepFrames

 private:
  std::deque<std::string> keys_;
  int reads_ = 0;
  int presents_ = 0;
  double clock_;
  bool drained_ = false;
};

}  // namespace tensavg::testing
