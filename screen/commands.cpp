// The closing stage of a pass: the blink of the current sample and the
// keyboard commands.

#include "screen/commands.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/file_error.h"
#include "platform/keys.h"
#include "plot/net.h"
#include "tensor/constants.h"

namespace tensavg {

namespace {

// The letter group: the same group number and the same first letter of the
// name (samples without a name form a letter group of their own).
bool SameLetterGroup(const Sample& a, const Sample& b) {
  if (a.GroupNumber != b.GroupNumber) return false;
  if (a.Name.empty() || b.Name.empty()) return a.Name.empty() && b.Name.empty();
  return a.Name.front() == b.Name.front();
}

// Flips the current sample and gives its new flag to every sample for which
// `inGroup` holds; Enter is the group of one.
template <typename InGroup>
void ToggleGroup(NavigationState& nav, SampleTable& table, InGroup inGroup) {
  if (nav.CurrentSample < 1 || nav.CurrentSample > table.SampleCount()) return;
  Sample& current = table.At(nav.CurrentSample);
  current.Selected = !current.Selected;
  nav.PreviousSample = 0;
  for (Sample& sample : table.samples) {
    if (inGroup(sample, current)) sample.Selected = current.Selected;
  }
}

// Makes sure the work file exists; it is never written.
void TouchWorkFile() {
  std::FILE* file = std::fopen(kWorkFileName, "a");
  if (file == nullptr) {
    throw FileError(std::string("Cannot create work file: ") + kWorkFileName + " (" +
                    std::strerror(errno) + ")");
  }
  std::fclose(file);
}

void HandleExtendedKey(unsigned char scanCode, NavigationState& nav, int sampleCount,
                       int siteCount) {
  int& site = nav.CurrentSite;
  int& sample = nav.CurrentSample;
  switch (scanCode) {
    case kScanHome:
      site = 1;
      break;
    case kScanEnd:
      site = siteCount;
      break;
    case kScanLeft:
      if (site > 1) --site;
      break;
    case kScanRight:
      if (site < siteCount) ++site;
      break;
    case kScanPgUp:
      site = site + kSitesAfterCurrent <= siteCount ? site + kSitesAfterCurrent : siteCount;
      break;
    case kScanPgDn:
      site = site - kSitesAfterCurrent >= 1 ? site - kSitesAfterCurrent : 1;
      break;
    case kScanUp:
      if (sample > 1) --sample;
      break;
    case kScanDown:
      if (sample < sampleCount) ++sample;
      break;
    default:
      break;
  }
}

}  // namespace

void Pause(Display& display, float seconds) {
  display.Pause(seconds);
}

void BlinkCurrentSample(Display& display, const SampleTable& table, const NavigationState& nav) {
  const bool haveSample = nav.CurrentSample >= 1 && nav.CurrentSample <= table.SampleCount();
  const Measurement* m = haveSample ? &table.At(nav.CurrentSample).ani : nullptr;
  const NetPoint p = m ? ProjectToNet(m->D1, m->I1) : NetPoint{};
  // The 3 x 3 pixel square of the maximum axis; h is negative in the net's
  // window, where world y grows upwards.
  const float w = PixelWidth(display, 1);
  const float h = PixelHeight(display, 1);
  const bool drawable = m && std::isfinite(p.x) && std::isfinite(p.y);
  const auto drawSquare = [&](int colour) {
    if (drawable) display.DrawLine(p.x + w, p.y + h, p.x - w, p.y - h, colour, LineMode::FilledBox);
  };

  // A site without samples blinks nothing but keeps the pace of the loop.
  drawSquare(kBlack);
  Pause(display, kBlinkSeconds);
  drawSquare(kDefaultColour);
  Pause(display, kBlinkSeconds);
}

KeyOutcome HandleKey(const std::string& key, NavigationState& nav, SampleTable& table,
                     int siteCount) {
  if (key.size() == 2 && key[0] == '\0') {
    HandleExtendedKey(static_cast<unsigned char>(key[1]), nav, table.SampleCount(), siteCount);
    return KeyOutcome::Continue;
  }
  if (key.size() != 1) return KeyOutcome::Continue;

  switch (key[0]) {
    case kEnter:
      ToggleGroup(nav, table, [](const Sample&, const Sample&) { return false; });
      break;
    case 'l':
    case 'L':
      ToggleGroup(nav, table, SameLetterGroup);
      break;
    case 'n':
    case 'N':
      ToggleGroup(nav, table, [](const Sample& sample, const Sample& current) {
        return sample.GroupNumber == current.GroupNumber;
      });
      break;
    case 'g':
    case 'G':
      TouchWorkFile();
      return KeyOutcome::WorkFileTouched;
    case 'f':
    case 'F':
      return KeyOutcome::End;
    default:
      break;
  }
  return KeyOutcome::Continue;
}

}  // namespace tensavg
