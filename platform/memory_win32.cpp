// Memory on Windows: VirtualAlloc blocks and the C runtime's aligned heap.
#include "platform.h"

#include <malloc.h>
#include <windows.h>

namespace platform {

void* allocatePages(size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void releasePages(void* block, size_t) { VirtualFree(block, 0, MEM_RELEASE); }

void* allocateAligned(size_t bytes, size_t alignment) { return _aligned_malloc(bytes, alignment); }

void freeAligned(void* block) { _aligned_free(block); }

}  // namespace platform
