// Blanks around the fields of a selection: labels are shown padded to line up in the sample
// list, and the padding is not part of the name.
#pragma once

#include <string_view>

namespace tensavg {

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// `text` without the spaces and tabs at its two ends.
inline std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace tensavg
