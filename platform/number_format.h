// The number-format grammar of the screen's text. A numeric field is a run of
// '#' with at most one '.', the point belonging to the field only when a '#'
// of the field stands next to it; every other character is literal. Each
// value is rounded to the field's decimals (halves away from zero, on the
// float's exact value) and right-aligned in its width; one that does not fit
// is written in full after a '%'.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tensavg {

// What a field shows for a value that is not finite: the overflow marker '%'
// across its width, or blanks.
enum class NotFinite { Overflow, Blank };

// The text of `values` written through the fields of `format`, literals up to
// the field of each value; after the last value the literals up to the next
// field or the end. More values than fields start the format over.
std::string FormatUsing(std::string_view format, std::span<const float> values,
                        NotFinite notFinite = NotFinite::Overflow);
inline std::string FormatUsing(std::string_view format, std::initializer_list<float> values,
                               NotFinite notFinite = NotFinite::Overflow) {
  return FormatUsing(format, std::span<const float>(values.begin(), values.size()), notFinite);
}

}  // namespace tensavg
