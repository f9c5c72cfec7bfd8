// The closing stage of a pass: the blink of the current sample and the keys.
#pragma once

#include <string>

#include "data/sample_table.h"
#include "platform/display.h"
#include "screen/navigation.h"

namespace tensavg {

void BlinkCurrentSample(Display& display, const SampleTable& table, const NavigationState& nav);
void Pause(Display& display, float seconds);

// Save: the operator asked for the current mean to be kept (G); the caller
// makes the work file exist and appends to the means file.
enum class KeyOutcome { Continue, Save, End };

// Acts on one key. "f"/"F" returns End without touching the display.
KeyOutcome HandleKey(const std::string& key, NavigationState& nav, SampleTable& table,
                     int siteCount);

}  // namespace tensavg
