// Pieces shared by the readers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/neutral_form.h"
#include "stats/tensor_double.h"  // UnitTrace

namespace tensavg {

// How a tensor's trace says it was written. Unit: 1 within 2e-3. Normed:
// 3 within 6e-3 (mean 1). Absolute: any other positive trace, in the file's
// units. Invalid: zero, negative or not finite.
enum class TraceKind { Unit, Normed, Absolute, Invalid };
TraceKind ClassifyTrace(double trace);

// The repeat number of each specimen by the occurrences of its name so far,
// the pieces taken in order: `names` and `hashes` (std::hash<std::string_view>
// of each name) hold the specimens' names piece by piece. Only the specimens
// whose repeat is 2 or more are listed, in no particular order.
std::vector<LateRepeat> NumberRepeats(const std::vector<std::vector<std::string>>& names,
                                      const std::vector<std::vector<std::size_t>>& hashes,
                                      WorkerPool* pool = nullptr);

inline void AddProblem(SpecimenSet& set, const std::string& file, int line, std::string text) {
  set.problems.push_back({file, line, std::move(text)});
}
inline void AddWarning(SpecimenSet& set, const std::string& file, int line, std::string text) {
  set.warnings.push_back({file, line, std::move(text)});
}

// The text of a field for a message: at most 40 bytes of it, quoted.
std::string Quoted(std::string_view field);

}  // namespace tensavg
