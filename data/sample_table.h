// The samples of the loaded site, in the order of their ANI records.
#pragma once

#include <string>
#include <vector>

#include "tensor/types.h"

namespace tensavg {

struct Sample {
  std::string SampleLabel;
  bool Selected = true;
  float Orient1 = 0;  // degrees
  float Orient2 = 0;  // degrees
  Measurement ani;
};

struct SampleTable {
  std::vector<Sample> samples;  // sample n (1-based) is samples[n - 1]

  int SampleCount() const { return static_cast<int>(samples.size()); }
  Sample& At(int n) { return samples[static_cast<std::size_t>(n - 1)]; }
  const Sample& At(int n) const { return samples[static_cast<std::size_t>(n - 1)]; }
};

}  // namespace tensavg
