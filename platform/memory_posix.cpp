// Memory on Linux: anonymous mappings, zero-filled and page-aligned.
#include "platform.h"

#include <sys/mman.h>

namespace platform {

void* allocatePages(size_t bytes) {
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void releasePages(void* block, size_t bytes) { munmap(block, bytes); }

}  // namespace platform
