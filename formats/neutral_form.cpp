#include "formats/neutral_form.h"

#include <cassert>

#include "platform/output_file.h"

namespace tensavg {

double Specimen::PrincipalScale() const {
  for (const auto& tensor : tensors) {
    if (tensor) {
      assert(tensor->Trace() > 0);
      return 3 * kmean / tensor->Trace();
    }
  }
  return 0;
}

std::string Specimen::Label() const {
  return repeat < 2 ? name : name + "#" + std::to_string(repeat);
}

std::string ProblemText(const Problem& problem) {
  const std::string file = ShownName(problem.file);
  if (problem.line <= 0) return file + ": " + problem.text;
  return file + ":" + std::to_string(problem.line) + ": " + problem.text;
}

}  // namespace tensavg
