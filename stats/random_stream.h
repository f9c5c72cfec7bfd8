// A portable random stream: xoshiro256** (Blackman and Vigna 2018) seeded
// through splitmix64, with the integer and normal mappings written here, so
// that the same seed gives the same numbers with every compiler and standard
// library (the standard distributions are not fixed by the language).
#pragma once

#include <cstdint>

namespace tensavg {

class RandomStream {
 public:
  // The four words of state are four successive splitmix64 outputs from `key`.
  explicit RandomStream(std::uint64_t key);

  std::uint64_t Next();
  // Uniform integer in [0, n), n >= 1: Lemire's multiply-shift with rejection,
  // exactly uniform.
  std::uint32_t Below(std::uint32_t n);
  // Uniform in [-1, 1) on a grid of 2^-52.
  double Symmetric();
  // Standard normal by Marsaglia's polar method; deviates come in pairs and the
  // second of a pair is returned by the next call.
  double Normal();

 private:
  std::uint64_t s_[4];
  double spare_ = 0;
  bool haveSpare_ = false;
};

// The stream of one site: the key mixes the seed and the site's position
// (0-based, in file order) so that every site has its own stream whatever
// order or thread the sites are done in.
RandomStream SiteStream(std::uint64_t seed, std::uint64_t sitePosition);

}  // namespace tensavg
