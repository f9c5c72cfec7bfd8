#include "formats/reader_support.h"

#include <cmath>

namespace tensavg {

TraceKind ClassifyTrace(double trace) {
  if (!std::isfinite(trace) || trace <= 0) return TraceKind::Invalid;
  if (std::fabs(trace - 1) <= 2e-3) return TraceKind::Unit;
  if (std::fabs(trace - 3) <= 6e-3) return TraceKind::Normed;
  return TraceKind::Absolute;
}

void NumberRepeats(SpecimenSet& set) {
  std::unordered_map<std::string_view, int> seen;
  seen.reserve(set.specimens.size());
  for (Specimen& specimen : set.specimens) specimen.repeat = ++seen[specimen.name];
}

std::string Quoted(std::string_view field) {
  constexpr std::size_t kShown = 40;
  std::string text = "\"";
  text += field.substr(0, kShown);
  if (field.size() > kShown) text += "...";
  return text + "\"";
}

}  // namespace tensavg
