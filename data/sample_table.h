// The samples of the loaded site, in the order of their ANI records.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tensor/sym_tensor.h"
#include "tensor/types.h"

namespace tensavg {

struct Sample {
  std::string SampleLabel;  // as the sample list shows it
  bool Selected = true;
  float GroupNumber = 0;  // the leading number of the sample's group text
  std::string Name;       // the sample's own name within its group
  float Orient1 = 0;      // degrees
  float Orient2 = 0;      // degrees
  Measurement ani;
  // The tensor as a reader that starts from one read it, in double; empty
  // for a file that gives principal axes. The screen's arithmetic always works
  // from `ani`; statistics may take this instead, without the loss of a round
  // trip through principal axes.
  std::optional<SymTensor> tensor;
};

struct SampleTable {
  std::vector<Sample> samples;  // sample n (1-based) is samples[n - 1]

  int SampleCount() const { return static_cast<int>(samples.size()); }
  Sample& At(int n) { return samples[static_cast<std::size_t>(n - 1)]; }
  const Sample& At(int n) const { return samples[static_cast<std::size_t>(n - 1)]; }
};

}  // namespace tensavg
