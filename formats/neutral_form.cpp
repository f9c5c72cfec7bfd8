/*
 * Turns a specimen's stored values into its scale and label, gathers a file's pieces into one set,
 * and words its problems for display.
 */
#include "formats/neutral_form.h"

#include <cassert>

#include "platform/output_file.h"

namespace tensavg {

double Specimen::PrincipalScale() const {
  for (const auto& tensor : tensors) {
    if (tensor) {
      assert(tensor->Trace() > 0);
      // With kmean 0.002, a tensor of trace 1 gives 0.006 and one of trace 3 gives 0.002.
      return 3 * kmean / tensor->Trace();
    }
  }
  // No tensor in any system.
  return 0;
}

std::string Specimen::Label() const {
  return repeat < 2 ? name : name + "#" + std::to_string(repeat);
}

SpecimenSet JoinedSet(SpecimenPieces pieces) {
  SpecimenSet set = std::move(pieces.head);
  std::size_t count = 0;
  for (const std::vector<Specimen>& piece : pieces.pieces) count += piece.size();
  set.specimens.reserve(count);
  for (std::vector<Specimen>& piece : pieces.pieces) {
    for (Specimen& specimen : piece) set.specimens.push_back(std::move(specimen));
    // Assigning a new vector, unlike clear(), releases the moved-from specimens' storage before
    // the next piece is joined.
    piece = std::vector<Specimen>();
  }
  return set;
}

std::string ProblemText(const Problem& problem) {
  const std::string file = ShownName(problem.file);
  if (problem.line <= 0) return file + ": " + problem.text;
  return file + ":" + std::to_string(problem.line) + ": " + problem.text;
}

}  // namespace tensavg
