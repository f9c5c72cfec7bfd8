/*
 * Makes repeatable random numbers from a 64-bit key. Next advances the four state words, and
 * Below, Symmetric and Normal all draw through it, so a call to one shifts what the others return
 * next. SiteStream mixes seed and site position into the key.
 */
#include "stats/random_stream.h"

#include <cassert>
#include <cmath>

namespace tensavg {
namespace {

std::uint64_t SplitMix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t RotateLeft(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

}  // namespace

RandomStream::RandomStream(std::uint64_t key) {
  for (std::uint64_t& w : s_) w = SplitMix64(key);
}

std::uint64_t RandomStream::Next() {
  const std::uint64_t result = RotateLeft(s_[1] * 5, 7) * 9;
  // Taken before s_[1] changes; the updates below depend on their order.
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = RotateLeft(s_[3], 45);
  return result;
}

std::uint32_t RandomStream::Below(std::uint32_t n) {
  assert(n >= 1);
  // 32 random bits times n: the high word is the draw; low words below
  // 2^32 mod n would favour some values and are drawn again.
  std::uint64_t m = (Next() >> 32) * n;
  auto low = static_cast<std::uint32_t>(m);
  if (low < n) {
    // The unsigned negation makes this 2^32 mod n, for example 4 for n = 6. The division is
    // reached only when low < n.
    const std::uint32_t threshold = static_cast<std::uint32_t>(-n) % n;
    while (low < threshold) {
      m = (Next() >> 32) * n;
      low = static_cast<std::uint32_t>(m);
    }
  }
  return static_cast<std::uint32_t>(m >> 32);
}

double RandomStream::Symmetric() {
  // The top 53 bits give a value from -1 up to but not including 1.
  return static_cast<double>(Next() >> 11) * 0x1.0p-52 - 1;
}

double RandomStream::Normal() {
  if (haveSpare_) {
    haveSpare_ = false;
    return spare_;
  }
  double u, v, s;
  // Points outside the unit circle are redrawn, as is the centre, where the logarithm has no
  // finite value.
  do {
    u = Symmetric();
    v = Symmetric();
    s = u * u + v * v;
  } while (s >= 1 || s == 0);
  const double f = std::sqrt(-2 * std::log(s) / s);
  spare_ = v * f;
  haveSpare_ = true;
  return u * f;
}

RandomStream SiteStream(std::uint64_t seed, std::uint64_t sitePosition) {
  std::uint64_t x = seed;
  const std::uint64_t a = SplitMix64(x);
  std::uint64_t y = sitePosition ^ 0xD1B54A32D192ED03ull;
  const std::uint64_t b = SplitMix64(y);
  return RandomStream(a ^ RotateLeft(b, 17));
}

}  // namespace tensavg
