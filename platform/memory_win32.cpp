// Memory on Windows: VirtualAlloc blocks.
#include "platform.h"

#include <windows.h>

namespace platform {

void* allocatePages(size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void releasePages(void* block, size_t) { VirtualFree(block, 0, MEM_RELEASE); }

}  // namespace platform
