// Memory on Linux: anonymous mappings (zero-filled, page-aligned) and posix_memalign.
#include "platform.h"

#include <stdlib.h>
#include <sys/mman.h>

namespace platform {

void* allocatePages(size_t bytes) {
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void releasePages(void* block, size_t bytes) { munmap(block, bytes); }

void* allocateAligned(size_t bytes, size_t alignment) {
  void* block = nullptr;
  return posix_memalign(&block, alignment, bytes) == 0 ? block : nullptr;
}

void freeAligned(void* block) { free(block); }

}  // namespace platform
