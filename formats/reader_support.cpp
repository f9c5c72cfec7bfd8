#include "formats/reader_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/ordered_work.h"

namespace tensavg {

TraceKind ClassifyTrace(double trace) {
  if (!std::isfinite(trace) || trace <= 0) return TraceKind::Invalid;
  if (std::fabs(trace - 1) <= 2e-3) return TraceKind::Unit;
  if (std::fabs(trace - 3) <= 6e-3) return TraceKind::Normed;
  return TraceKind::Absolute;
}

void NumberRepeats(std::vector<std::vector<Specimen>>& pieces) {
  // Names are shared out among the threads by their hashes: each thread
  // counts the names of its share through the whole file in order, so every
  // name is counted by one thread alone.
  std::size_t count = 0;
  for (const std::vector<Specimen>& piece : pieces) count += piece.size();
  constexpr std::size_t kSpecimensPerShare = 4096;
  const unsigned threads = count < 2 * kSpecimensPerShare ? 1 : WorkThreads(16);
  const std::hash<std::string_view> hash;
  std::vector<std::vector<std::uint32_t>> shares(pieces.size());
  RunEach(pieces.size(), threads, [&](std::size_t p) {
    shares[p].reserve(pieces[p].size());
    for (const Specimen& specimen : pieces[p]) {
      shares[p].push_back(static_cast<std::uint32_t>(hash(specimen.name) % threads));
    }
  });
  RunEach(threads, threads, [&](std::size_t share) {
    std::unordered_map<std::string_view, int> seen;
    seen.reserve(count / threads + 1);
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      const std::vector<std::uint32_t>& of = shares[p];
      for (std::size_t k = 0; k < of.size(); ++k) {
        if (of[k] != share) continue;
        Specimen& specimen = pieces[p][k];
        specimen.repeat = ++seen[specimen.name];
      }
    }
  });
}

std::string Quoted(std::string_view field) {
  constexpr std::size_t kShown = 40;
  std::string text = "\"";
  text += field.substr(0, kShown);
  if (field.size() > kShown) text += "...";
  return text + "\"";
}

}  // namespace tensavg
