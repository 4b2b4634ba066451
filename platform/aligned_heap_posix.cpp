// The aligned heap on Linux (posix_memalign), for the benchmark's buffers.
#include "platform.h"

#include <stdlib.h>

namespace platform {

void* allocateAligned(size_t bytes, size_t alignment) {
  void* block = nullptr;
  return posix_memalign(&block, alignment, bytes) == 0 ? block : nullptr;
}

void freeAligned(void* block) { free(block); }

}  // namespace platform
