// Passing over the records a reading has no use for, where they lie whole in
// memory, without taking them field by field.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "data/field_reader.h"
#include "data/plain_record.h"
#include "data/record_census.h"

namespace tensavg {

// Skips the records that reading the type field and then, the type being
// neither empty, `a` nor `b`, skipping the rest of the line would skip, as
// long as they are plain: the type field unquoted, not led by blanks or tabs,
// on a line that lies whole in memory. Stops at the first record that is not
// plain, whose type is empty, `a` or `b`, or that begins at or after byte
// `limit`. Each record skipped is added to `census`, when given, with its
// fields checked (numbers too when `checkNumbers`). With `plain`, every
// plain AMO and ANI line skipped is kept in it, for a loading of the same
// bytes that follows.
void SkipOtherRecords(FieldReader& reader, std::string_view a, std::string_view b,
                      std::int64_t limit = std::numeric_limits<std::int64_t>::max(),
                      RecordCensus* census = nullptr, bool checkNumbers = false,
                      PlainRecords* plain = nullptr);

}  // namespace tensavg
