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
// Whether 256-bit AVX2 code may run: the processor has it and the system saves its
// registers. Read from what the C library found when it started; the compiler's own
// check would add a start-up constructor that asks the processor again, which costs
// tens of microseconds under a hypervisor.
inline bool HasAvx2() {
#if defined(TENSAVG_LIBC_CPU_FEATURES)
  return CPU_FEATURE_ACTIVE(AVX2);
#else
  return __builtin_cpu_supports("avx2");
#endif
}
#endif

}  // namespace tensavg
