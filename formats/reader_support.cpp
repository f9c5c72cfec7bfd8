#include "formats/reader_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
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
  // By the names' hashes, then by place in the file: a sort of integers in
  // one array, which touches far less memory than a table of the names. Only
  // a run of equal hashes compares the names themselves.
  struct Entry {
    std::size_t hash;
    std::uint32_t index;
    auto operator<=>(const Entry&) const = default;
  };
  std::vector<Entry> entries;
  entries.reserve(set.specimens.size());
  const std::hash<std::string_view> hash;
  for (std::size_t k = 0; k < set.specimens.size(); ++k) {
    entries.push_back({hash(set.specimens[k].name), static_cast<std::uint32_t>(k)});
  }
  std::sort(entries.begin(), entries.end());
  const auto name = [&](const Entry& e) -> std::string_view { return set.specimens[e.index].name; };
  for (auto run = entries.begin(); run != entries.end();) {
    auto end = run + 1;
    while (end != entries.end() && end->hash == run->hash) ++end;
    // Names of one hash that differ are parted, each keeping its file order.
    if (end - run > 1) {
      std::stable_sort(run, end, [&](const Entry& a, const Entry& b) { return name(a) < name(b); });
    }
    int repeat = 0;
    for (auto e = run; e != end; ++e) {
      repeat = e != run && name(*e) == name(*(e - 1)) ? repeat + 1 : 1;
      set.specimens[e->index].repeat = repeat;
    }
    run = end;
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
