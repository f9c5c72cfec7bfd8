// The closing stage of a pass: the blink of the current sample and the keys.
#pragma once

#include <string>

#include "data/sample_table.h"
#include "platform/display.h"
#include "screen/navigation.h"

namespace tensavg {

void BlinkCurrentSample(Display& display, const SampleTable& table, const NavigationState& nav);
void Pause(Display& display, float seconds);

// What a key asks of the program beyond the navigation and the selection.
enum class KeyOutcome { Continue, SaveMean, End };

// Acts on one key: moves through the sites and samples and flips selections
// in `nav` and `table`. "g"/"G" returns SaveMean and "f"/"F" End, changing
// nothing; the caller does the saving and the ending.
KeyOutcome HandleKey(const std::string& key, NavigationState& nav, SampleTable& table,
                     int siteCount);

}  // namespace tensavg
