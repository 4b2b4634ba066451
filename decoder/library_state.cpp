// Load-time set-up of the reference library.
#include "library_state.h"

#include "platform/platform.h"

namespace vesk {

namespace {
void* allocateSystemPages(size_t bytes) { return platform::allocatePages(bytes); }
void releaseSystemPages(void* block, size_t bytes) { platform::releasePages(block, bytes); }

constexpr unsigned fieldPolynomial = 0x11D;  // x^8 + x^4 + x^3 + x^2 + 1

// Walks the powers of 2 through the field, filling both tables as inverses: the 255 steps visit
// each non-zero byte once.
void fillFieldTables(uint8_t* tables) {
  uint8_t* log = tables + gfLogOffset;
  uint8_t* antilog = tables + gfAntilogOffset;
  // The loop never reaches a = 0, and real logarithms end at 254, so 255 is free as a marker;
  // antilog[255] = 0 maps it back to zero.
  log[0] = 255;  // stands for the logarithm of zero
  antilog[255] = 0;
  unsigned a = 1;
  for (unsigned i = 0; i < 255; ++i) {
    log[a] = static_cast<uint8_t>(i);
    antilog[i] = static_cast<uint8_t>(a);
    a <<= 1;
    // Brings the product back to eight bits: after 128 comes 256 ^ 0x11D = 29, so log[29] = 8 and
    // antilog[8] = 29.
    if (a >= 256) a ^= fieldPolynomial;
  }
}

void fillByteBroadcast() {
  for (unsigned v = 0; v < 256; ++v)
    for (unsigned lane = 0; lane < 16; ++lane) byteBroadcast[v][lane] = static_cast<uint8_t>(v);
}
}  // namespace

const PageAllocator systemPageAllocator = {allocateSystemPages, releaseSystemPages};

uint8_t* gfTables = nullptr;
uint8_t* decisionBuffer = nullptr;
alignas(16) uint8_t byteBroadcast[256][16];

bool attachLibrary(const PageAllocator& allocator) {
  gfTables = static_cast<uint8_t*>(allocator.allocate(gfTablesSize));
  if (!gfTables) return false;
  decisionBuffer = static_cast<uint8_t*>(allocator.allocate(decisionBufferSize));
  // The first block is given back and its pointer cleared, so a later detachLibrary does not
  // release it again.
  if (!decisionBuffer) {
    allocator.release(gfTables, gfTablesSize);
    gfTables = nullptr;
    return false;
  }
  fillFieldTables(gfTables);
  fillByteBroadcast();
  // Comes after both allocations, so a failed attach leaves the host's priority alone.
  platform::raiseProcessPriority();
  return true;
}

void detachLibrary(const PageAllocator& allocator) {
  if (gfTables) {
    allocator.release(gfTables, gfTablesSize);
    gfTables = nullptr;
  }
  if (decisionBuffer) {
    allocator.release(decisionBuffer, decisionBufferSize);
    decisionBuffer = nullptr;
  }
}

}  // namespace vesk
