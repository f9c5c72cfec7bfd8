// The first pass over the records between two sites, where only the census
// and the next site's or collection's record are wanted: a line that is a
// usual AMO or ANI record, or a group's, is swept once, 64 bytes to a compare
// where the processor allows, and counted; any other line is taken by
// SkipOtherRecords.
#pragma once

#include <cstdint>
#include <limits>

#include "data/byte_window.h"
#include "data/field_reader.h"
#include "data/record_census.h"

namespace tensavg {

// How many bytes one compare of the line sweep takes: 16 (SSE2, SweepLine),
// 32 (AVX2 with BMI1 and POPCNT) or 64 (AVX-512BW with the same).
enum class SweepWidth { Narrow, Wide256, Wide512 };

// The widest sweep this processor runs.
SweepWidth WidestSweep();

// SweepLine<false>(p, end) swept `width` bytes at a time (a width the
// processor does not have must not be asked for): the same result.
LineSweep SweepLineCounting(const char* p, const char* end, SweepWidth width);

// SkipOtherRecords(reader, "COL", "SIT", limit, census, checkNumbers), with
// the same census and the reading left where that leaves it.
void SkipToSiteOrCollection(FieldReader& reader,
                            std::int64_t limit = std::numeric_limits<std::int64_t>::max(),
                            RecordCensus* census = nullptr, bool checkNumbers = false,
                            SweepWidth width = WidestSweep());

}  // namespace tensavg
