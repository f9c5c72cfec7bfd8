#include "formats/reader_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace tensavg {

TraceKind ClassifyTrace(double trace) {
  if (!std::isfinite(trace) || trace <= 0) return TraceKind::Invalid;
  if (std::fabs(trace - 1) <= 2e-3) return TraceKind::Unit;
  if (std::fabs(trace - 3) <= 6e-3) return TraceKind::Normed;
  return TraceKind::Absolute;
}

void NumberRepeats(SpecimenSet& set) {
  // By name, then by place in the file: a sort of the names in one array
  // touches far less memory than a hash table of them.
  std::vector<std::pair<std::string_view, std::uint32_t>> names;
  names.reserve(set.specimens.size());
  for (std::size_t k = 0; k < set.specimens.size(); ++k) {
    names.emplace_back(set.specimens[k].name, static_cast<std::uint32_t>(k));
  }
  std::sort(names.begin(), names.end());
  int repeat = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    repeat = i > 0 && names[i].first == names[i - 1].first ? repeat + 1 : 1;
    set.specimens[names[i].second].repeat = repeat;
  }
}

std::string Quoted(std::string_view field) {
  constexpr std::size_t kShown = 40;
  std::string text = "\"";
  text += field.substr(0, kShown);
  if (field.size() > kShown) text += "...";
  return text + "\"";
}

}  // namespace tensavg
