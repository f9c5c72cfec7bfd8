// What the processor offers beyond the instructions the program is built for.
#pragma once

#if defined(__x86_64__) && defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
#if defined(__clang__)
// The header's inline functions return C's _Bool, which clang does not take in C++.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define TENSAVG_LIBC_CPU_FEATURES 1
#endif
#endif

namespace tensavg {

#if defined(__x86_64__)
// Whether the processor has the instructions and the system saves their
// registers: read from what the C library found when it started. The
// compiler's own check (__builtin_cpu_supports) would add a start-up
// constructor that asks the processor again, which costs tens of
// microseconds under a hypervisor; it is the fallback only where the C
// library does not tell.
#if defined(TENSAVG_LIBC_CPU_FEATURES)
#define TENSAVG_CPU_HAS(libc, compiler) CPU_FEATURE_ACTIVE(libc)
#else
#define TENSAVG_CPU_HAS(libc, compiler) __builtin_cpu_supports(compiler)
#endif
inline bool HasAvx() {
  return TENSAVG_CPU_HAS(AVX, "avx");
}
inline bool HasAvx2() {
  return TENSAVG_CPU_HAS(AVX2, "avx2");
}
inline bool HasAvx512f() {
  return TENSAVG_CPU_HAS(AVX512F, "avx512f");
}
inline bool HasAvx512bw() {
  return TENSAVG_CPU_HAS(AVX512BW, "avx512bw");
}
inline bool HasBmi1() {
  return TENSAVG_CPU_HAS(BMI1, "bmi");
}
inline bool HasPopcnt() {
  return TENSAVG_CPU_HAS(POPCNT, "popcnt");
}
#undef TENSAVG_CPU_HAS
#endif

}  // namespace tensavg
