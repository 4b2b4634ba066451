// The C runtime's aligned heap on Windows, for the benchmark's buffers.
#include "platform.h"

#include <malloc.h>

namespace platform {

void* allocateAligned(size_t bytes, size_t alignment) { return _aligned_malloc(bytes, alignment); }

void freeAligned(void* block) { _aligned_free(block); }

}  // namespace platform
