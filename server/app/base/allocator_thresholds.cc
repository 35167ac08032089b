#include "app/base/allocator_thresholds.h"

#include <malloc.h>

#include <climits>

namespace kovhost {

bool SetAllocatorThresholds(const AllocatorThresholds &thresholds) {
  if (thresholds.mmapBytes > INT_MAX || thresholds.trimBytes > INT_MAX) return false;
  // Setting either one also stops glibc from moving them as blocks come and go.
  const bool mmapSet = mallopt(M_MMAP_THRESHOLD, static_cast<int>(thresholds.mmapBytes)) == 1;
  const bool trimSet = mallopt(M_TRIM_THRESHOLD, static_cast<int>(thresholds.trimBytes)) == 1;
  return mmapSet && trimSet;
}

}  // namespace kovhost
