// Numbers written through a format of numeric fields.
#include "platform/number_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace tensavg {
namespace {

struct NumericField {
  std::size_t begin = 0, end = 0;  // its characters in the format, [begin, end)
  int integerDigits = 0;
  int fractionDigits = 0;
  bool hasPoint = false;
  int Width() const { return integerDigits + (hasPoint ? 1 : 0) + fractionDigits; }
};

// The numeric field starting at `pos`, if one does: a run of '#' with at most one '.', the point
// belonging to the field only when a '#' of the field stands next to it.
std::optional<NumericField> FieldAt(std::string_view format, std::size_t pos) {
  const std::size_t n = format.size();
  const bool pointFirst = format[pos] == '.' && pos + 1 < n && format[pos + 1] == '#';
  if (format[pos] != '#' && !pointFirst) return std::nullopt;
  NumericField field;
  field.begin = pos;
  std::size_t j = pos;
  while (j < n && format[j] == '#') {
    ++field.integerDigits;
    ++j;
  }
  if (j < n && format[j] == '.') {
    field.hasPoint = true;
    ++j;
    while (j < n && format[j] == '#') {
      ++field.fractionDigits;
      ++j;
    }
  }
  field.end = j;
  return field;
}

// Adds one unit in the last place of a string of decimal digits; may grow it by one digit.
void IncrementDigits(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

// The value written through a field, right-aligned in its width, or "%" and the full number when it
// does not fit. Rounding is decimal, on the exact binary value of the float, halves away from
// zero: every float has a finite decimal expansion (at most 149 fraction digits), which "%.160f"
// prints exactly, so the digit after the last kept place decides alone.
std::string FormatField(float value, const NumericField& field, NotFinite notFinite) {
  const int width = field.Width();
  // Not a number a field can show: the field is filled with the overflow marker, or left blank.
  if (!std::isfinite(value)) {
    return std::string(static_cast<std::size_t>(width), notFinite == NotFinite::Blank ? ' ' : '%');
  }

  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%.160f", std::fabs(static_cast<double>(value)));
  const std::string exact(buffer);
  const std::size_t point = exact.find('.');
  std::string integerPart = exact.substr(0, point);
  std::string fraction = exact.substr(point + 1);
  const auto keep = static_cast<std::size_t>(field.fractionDigits);
  fraction.resize(std::max(fraction.size(), keep + 1), '0');
  const bool roundUp = fraction[keep] >= '5';
  fraction.resize(keep);

  std::string digits = integerPart + fraction;
  if (roundUp) IncrementDigits(digits);
  integerPart = digits.substr(0, digits.size() - keep);
  fraction = digits.substr(digits.size() - keep);
  integerPart.erase(0, std::min(integerPart.find_first_not_of('0'), integerPart.size()));

  // A value that rounds to zero is written without a sign.
  const bool negative = std::signbit(value) && digits.find_first_not_of('0') != std::string::npos;
  const std::string sign = negative ? "-" : "";
  const std::string decimals = field.hasPoint ? "." + fraction : "";

  std::string text = sign + (integerPart.empty() ? "0" : integerPart) + decimals;
  if (static_cast<int>(text.size()) > width && integerPart.empty()) {
    // No room for the leading zero (as in ".##"): it is left out.
    text = sign + decimals;
  }
  if (static_cast<int>(text.size()) > width) {
    return "%" + sign + (integerPart.empty() ? "0" : integerPart) + decimals;
  }
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

}  // namespace

std::string FormatUsing(std::string_view format, std::span<const float> values,
                        NotFinite notFinite) {
  std::string out;
  std::size_t pos = 0;
  std::size_t used = 0;
  bool formatHasField = false;
  // Literal characters are written up to the field for the next value; after the last value, up to
  // the next field or the end. More values than fields start the format over.
  while (true) {
    if (pos >= format.size()) {
      if (used >= values.size() || !formatHasField) break;
      pos = 0;
    }
    const auto field = FieldAt(format, pos);
    if (!field) {
      out += format[pos++];
      continue;
    }
    formatHasField = true;
    if (used >= values.size()) break;
    out += FormatField(values[used++], *field, notFinite);
    pos = field->end;
  }
  return out;
}

}  // namespace tensavg
