#include "platform/allocator.h"

#include <climits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tensavg {

void KeepFreedMemory(std::size_t bytes) {
#if defined(__GLIBC__)
  const int kept = static_cast<int>(bytes < INT_MAX ? bytes : INT_MAX);
  mallopt(M_TRIM_THRESHOLD, kept);
  // Setting the trim threshold ends the allocator's own rise of its mapping
  // threshold: blocks above the default 128 KiB would then each be mapped
  // and unmapped again, with the same faults and interrupts as above.
  mallopt(M_MMAP_THRESHOLD, kept);
#else
  (void)bytes;
#endif
}

}  // namespace tensavg
