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

// SweepLine<false>(p, end) on vectors of `width` (the plain lines' widths:
// 16, 32 or 64 bytes to a compare; a width the processor does not have must
// not be asked for): the same result.
LineSweep SweepLineCounting(const char* p, const char* end, PlainLineWidth width);

// SkipOtherRecords(reader, "COL", "SIT", limit, census, checkNumbers), with
// the same census and the reading left where that leaves it.
void SkipToSiteOrCollection(FieldReader& reader,
                            std::int64_t limit = std::numeric_limits<std::int64_t>::max(),
                            RecordCensus* census = nullptr, bool checkNumbers = false,
                            PlainLineWidth width = WidestLineForms());

}  // namespace tensavg
