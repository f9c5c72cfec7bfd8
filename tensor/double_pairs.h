// Pairs of doubles and of floats in one register, the compiler's vector types:
// every operation works lane by lane exactly as it does on one double, and a
// conversion rounds each lane as a static_cast rounds one value.
#pragma once

namespace tensavg {

using Double2 = double __attribute__((vector_size(16)));
using Float2 = float __attribute__((vector_size(8)));

// Each lane rounded to float, as it is stored.
inline Float2 ToFloat(Double2 x) {
  return __builtin_convertvector(x, Float2);
}
inline Double2 ToDouble(Float2 x) {
  return __builtin_convertvector(x, Double2);
}

}  // namespace tensavg
