// The line ends, commas and blanks or quotes among 64 bytes of a line, as bit
// masks, on 256-bit or 512-bit vectors: the first step of the wide sweeps of
// the report's lines (byte_window.cpp) and of the index pass's lines
// (census_sweep.cpp). Each maker is compiled for its processors and inlined
// into callers built for the same or more.
#pragma once

#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TENSAVG_BYTE_MASKS 1
#endif

namespace tensavg {

// Bit i for byte i of the 64 bytes.
struct ByteMasks64 {
  std::uint64_t ends, commas, others;
};

#if defined(TENSAVG_BYTE_MASKS)
namespace byte_masks {

#define TENSAVG_MASKS256 inline __attribute__((target("avx2,bmi,popcnt"), always_inline))
TENSAVG_MASKS256 std::uint64_t Join(__m256i low, __m256i high) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(low))) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}
TENSAVG_MASKS256 __m256i Either(__m256i bytes, char x, char y) {
  return _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(x)),
                         _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(y)));
}
// By two 32-byte compares per byte kind.
TENSAVG_MASKS256 ByteMasks64 Of64On256(const char* p) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const __m256i comma = _mm256_set1_epi8(',');
  return {Join(Either(low, '\r', '\n'), Either(high, '\r', '\n')),
          Join(_mm256_cmpeq_epi8(low, comma), _mm256_cmpeq_epi8(high, comma)),
          Join(Either(low, ' ', '"'), Either(high, ' ', '"'))};
}
#undef TENSAVG_MASKS256

// By one 64-byte compare per byte kind.
inline __attribute__((target("avx512f,avx512bw,avx2,bmi,popcnt"), always_inline)) ByteMasks64
Of64On512(const char* p) {
  const __m512i bytes = _mm512_loadu_si512(p);
  return {_mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\r')) |
              _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n')),
          _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(',')),
          _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(' ')) |
              _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('"'))};
}

}  // namespace byte_masks
#endif

}  // namespace tensavg
