// The library-wide objects built at load: the Galois-field tables, the byte
// broadcast table and the decoder's decision buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "viterbi_contract.h"

namespace vesk {

constexpr size_t gfTablesSize = 2560;
constexpr size_t gfLogOffset = 2048;
constexpr size_t gfAntilogOffset = 2304;

constexpr unsigned maxFrameBits = VITERBI_MAX_FRAME_BITS;
constexpr unsigned tailSteps = 6;
constexpr size_t decisionBytesPerStep = 8;
constexpr size_t decisionBufferSize = (maxFrameBits + tailSteps) * decisionBytesPerStep;  // 73776

// Where the two blocks come from; tests put in their own to make attach fail.
struct PageAllocator {
  void* (*allocate)(size_t bytes);
  void (*release)(void* block, size_t bytes);
};
extern const PageAllocator systemPageAllocator;

// null until allocated, and again after detach or a failed attach.
extern uint8_t* gfTables;
extern uint8_t* decisionBuffer;
// Entry v holds 16 copies of the byte v.
alignas(16) extern uint8_t byteBroadcast[256][16];

// The attach sequence: both blocks, the field tables, byteBroadcast, and the host
// process raised to high priority. false when an allocation fails; then nothing
// is held.
bool attachLibrary(const PageAllocator& allocator);
// Releases what is held, each block once; safe after a failed attach.
void detachLibrary(const PageAllocator& allocator);

inline const uint8_t* gfLog() { return gfTables + gfLogOffset; }
inline const uint8_t* gfAntilog() { return gfTables + gfAntilogOffset; }

}  // namespace vesk
