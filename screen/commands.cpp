// The closing stage of a pass: the blink of the current sample and the
// keyboard commands.

#include "screen/commands.h"

#include <algorithm>
#include <cmath>

#include "platform/keys.h"
#include "platform/text/utf8.h"
#include "plot/sample_marks.h"
#include "screen/screen_layout.h"

namespace tensavg {

namespace {

// The letter group: the same group number and the same first letter of the
// name, a whole character however many bytes it takes (samples without a name
// form a letter group of their own).
bool SameLetterGroup(const Sample& a, const Sample& b) {
  if (a.GroupNumber != b.GroupNumber) return false;
  if (a.Name.empty() || b.Name.empty()) return a.Name.empty() && b.Name.empty();
  return CharacterPrefix(a.Name, 1) == CharacterPrefix(b.Name, 1);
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
  const auto drawSquare = [&](int colour) {
    if (haveSample) DrawSampleSquare(display, table.At(nav.CurrentSample), colour);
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
      return KeyOutcome::Save;
    case 'f':
    case 'F':
      return KeyOutcome::End;
    default:
      break;
  }
  return KeyOutcome::Continue;
}

}  // namespace tensavg
