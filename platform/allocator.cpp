#include "platform/allocator.h"

#include <climits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tensavg {

void KeepFreedMemory(std::size_t bytes) {
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(bytes < INT_MAX ? bytes : INT_MAX));
#else
  (void)bytes;
#endif
}

}  // namespace tensavg
