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

std::vector<LateRepeat> NumberRepeats(const std::vector<std::vector<std::string>>& names,
                                      const std::vector<std::vector<std::size_t>>& hashes,
                                      WorkerPool* pool) {
  // By the names' hashes, then by place in the file: sorts of integers, which
  // touch far less memory than a table of the names. Only a run of equal
  // hashes compares the names themselves. The hashes are shared out among
  // the threads by their high bits, each thread sorting its share.
  struct Entry {
    std::size_t hash;
    std::uint32_t piece, index;
    auto operator<=>(const Entry&) const = default;
  };
  std::size_t count = 0;
  for (const std::vector<std::size_t>& piece : hashes) count += piece.size();
  constexpr std::size_t kSpecimensPerShare = 4096;
  const unsigned threads = count < 2 * kSpecimensPerShare ? 1 : WorkThreads(16);
  const auto shareOf = [&](std::size_t hash) {
    return static_cast<std::size_t>(((hash >> 32) & 0xFFFFFFFFu) * threads >> 32);
  };
  const auto name = [&](const Entry& e) -> std::string_view { return names[e.piece][e.index]; };
  std::vector<std::vector<LateRepeat>> found(threads);
  RunEach(pool, threads, threads, [&](std::size_t share) {
    std::vector<Entry> entries;
    entries.reserve(count / threads + count / (4 * threads) + 16);
    for (std::size_t p = 0; p < hashes.size(); ++p) {
      for (std::size_t k = 0; k < hashes[p].size(); ++k) {
        if (shareOf(hashes[p][k]) != share) continue;
        entries.push_back(
            {hashes[p][k], static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(k)});
      }
    }
    std::sort(entries.begin(), entries.end());
    for (auto run = entries.begin(); run != entries.end();) {
      auto end = run + 1;
      while (end != entries.end() && end->hash == run->hash) ++end;
      if (end - run > 1) {
        // Names of one hash that differ are parted, each keeping its file order.
        std::stable_sort(run, end,
                         [&](const Entry& a, const Entry& b) { return name(a) < name(b); });
        int repeat = 0;
        for (auto e = run; e != end; ++e) {
          repeat = e != run && name(*e) == name(*(e - 1)) ? repeat + 1 : 1;
          if (repeat > 1) found[share].push_back({e->piece, e->index, repeat});
        }
      }
      run = end;
    }
  });
  std::vector<LateRepeat> repeats;
  for (const std::vector<LateRepeat>& share : found) {
    repeats.insert(repeats.end(), share.begin(), share.end());
  }
  return repeats;
}

std::string Quoted(std::string_view field) {
  constexpr std::size_t kShown = 40;
  std::string text = "\"";
  text += field.substr(0, kShown);
  if (field.size() > kShown) text += "...";
  return text + "\"";
}

}  // namespace tensavg
