#include "platform/offscreen_host.h"

#include <cmath>
#include <utility>

namespace tensavg {
namespace {

constexpr double kSecondsPerDay = 86400.0;

// Brings a time of day into [0, 86400), as a clock that restarts at midnight reads it.
double TimeOfDay(double seconds) {
  if (!std::isfinite(seconds)) return 0;
  double t = std::fmod(seconds, kSecondsPerDay);
  if (t < 0) t += kSecondsPerDay;
  // fmod of a tiny negative value can round back up to a full day.
  return t >= kSecondsPerDay ? 0 : t;
}

}  // namespace

OffscreenHost::OffscreenHost(std::vector<std::string> keys, double clockStart)
    : keys_(std::move(keys)), clock_(TimeOfDay(clockStart)) {}

std::string OffscreenHost::ReadKey() {
  if (next_ < keys_.size()) return keys_[next_++];
  scriptEnded_ = true;
  return "";
}

void OffscreenHost::Wait(double seconds, const Frame&) {
  if (!(seconds > 0) || !std::isfinite(seconds)) return;
  clock_ = TimeOfDay(clock_ + seconds);
}

}  // namespace tensavg
