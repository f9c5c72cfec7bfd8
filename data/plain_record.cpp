#include "data/plain_record.h"

#include <string_view>

#include "data/number_text.h"

namespace tensavg {

AniValues ReadAniNumbers(const char* numbers, const char* lineEnd) {
  AniValues result;
  const char* p = numbers;
  for (int k = 0; k < 9; ++k) {
    const char* fieldEnd = p;
    if (k < 8) {
      while (*fieldEnd != ',') ++fieldEnd;
    } else {
      fieldEnd = lineEnd;
    }
    bool whole = true;
    result.values[k] =
        ParseNumberField(std::string_view(p, static_cast<std::size_t>(fieldEnd - p)), whole);
    result.allNumbers = result.allNumbers && whole;
    p = fieldEnd + 1;
  }
  return result;
}

}  // namespace tensavg
