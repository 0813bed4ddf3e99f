#include "core/allocator_tuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tvx {

void tune_allocator() {
#if defined(__GLIBC__)
  constexpr int kKeep = 64 * 1024 * 1024;
  // Both are set: once one is set, glibc stops adapting the other to the blocks it sees.
  mallopt(M_MMAP_THRESHOLD, kKeep);
  mallopt(M_TRIM_THRESHOLD, kKeep);
#endif
}

}  // namespace tvx
