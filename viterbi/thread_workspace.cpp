// Per-thread workspaces in page blocks from the operating system, found through
// one per-thread slot: no lock and no allocation on the decode path after a
// thread's first call, or its first call that needs a larger block. A block holds
// its header, then the decisions, the scratch and the input symbols (when it has
// room for them) of its capacity in steps, each 64-byte aligned. A thread's block
// is replaced by a larger one only by the thread itself: the new one is linked and
// put in the slot before the old one is given back, as an ending thread's is.
//
// Every block is also on one list, so that the unload gives back the blocks of
// threads that are still alive then (neither the pthread key nor the TLS slot
// reaches them). A short spin lock guards the list: it is taken only to link a
// thread's new block and to unlink it when the thread ends, and the holder does
// nothing but move pointers (no allocation, no system call), so a thread ending
// under the Windows loader lock waits at most for a few stores.
//
// A decode in flight counts itself in one of a few counters, chosen by its
// block's address so that threads seldom share one. The unload clears the open
// flag and then reads the counters; a decode counts itself and then reads the
// flag (all sequentially consistent). So either the unload sees the decode and
// frees nothing, or the decode sees the flag and never touches its block.
// (Only a process that ends while its threads decode gets there: unloading a
// library while it is being called is the caller's fault.)
#include "thread_workspace.h"

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

namespace viterbi {

namespace {

struct WorkspaceBlock {
  WorkspaceBlock* previous;
  WorkspaceBlock* next;
  size_t bytes;      // the whole block, as allocated
  int32_t* symbols;  // 4 x capacity input symbols, or null
  Workspace workspace;
};

constexpr size_t aligned64(size_t bytes) { return (bytes + 63) / 64 * 64; }

// A block's parts: where each lies from the block's start, and its whole size.
struct BlockLayout {
  size_t decisions, scratch, symbols, bytes;
};
constexpr BlockLayout layoutFor(unsigned steps, bool withSymbols) {
  BlockLayout layout{};
  layout.decisions = aligned64(sizeof(WorkspaceBlock));
  layout.scratch = layout.decisions + aligned64(sizeof(uint64_t) * size_t{steps});
  layout.symbols = layout.scratch + aligned64(scratchBytesFor(steps));
  layout.bytes = layout.symbols + (withSymbols ? aligned64(4 * sizeof(int32_t) * size_t{steps}) : 0);
  return layout;
}

// The two flags are words (0 or 1), not bools: GCC 12 makes an exchange of a
// smaller atomic a call into libatomic on RISC-V, and the library links nothing
// but the C library.
platform::ThreadSlot slot;
std::atomic<uint32_t> slotOpen{0};

WorkspaceBlock* blocks = nullptr;  // every thread's block, while listLocked is held
std::atomic<uint32_t> listLocked{0};

struct alignas(64) UseCounter {
  std::atomic<uint32_t> decodes{0};
};
constexpr unsigned useCounterCount = 8;
UseCounter useCounters[useCounterCount];

void lockList() {
  while (listLocked.exchange(1, std::memory_order_acquire))
    while (listLocked.load(std::memory_order_relaxed)) {
    }
}

// The unload's try: a thread that the system stopped while it held the lock (a
// process ending) would otherwise keep the unload waiting for ever.
bool lockListWithin(unsigned long tries) {
  for (unsigned long i = 0; i < tries; ++i)
    if (!listLocked.load(std::memory_order_relaxed) && !listLocked.exchange(1, std::memory_order_acquire))
      return true;
  return false;
}

void unlockList() { listLocked.store(0, std::memory_order_release); }

void unlink(WorkspaceBlock* block) {
  if (block->previous)
    block->previous->next = block->next;
  else
    blocks = block->next;
  if (block->next) block->next->previous = block->previous;
}

void releaseBlock(WorkspaceBlock* block) { platform::releasePages(block, block->bytes); }

// An ending thread's block (the slot's release), or a block that could not be
// put into the slot. Once the library is closing, the unload owns every block.
void giveBack(void* value) {
  auto* block = static_cast<WorkspaceBlock*>(value);
  lockList();
  const bool open = slotOpen.load(std::memory_order_relaxed) != 0;
  if (open) unlink(block);
  unlockList();
  if (open) releaseBlock(block);
}

// A block for `steps` steps, with room for input symbols or not, linked into the
// list and put in the thread's slot.
WorkspaceBlock* newBlock(unsigned steps, bool withSymbols) {
  const BlockLayout layout = layoutFor(steps, withSymbols);
  auto* block = static_cast<WorkspaceBlock*>(platform::allocatePages(layout.bytes));  // zero-filled
  if (!block) return nullptr;
  auto* base = reinterpret_cast<uint8_t*>(block);
  block->bytes = layout.bytes;
  block->symbols = withSymbols ? reinterpret_cast<int32_t*>(base + layout.symbols) : nullptr;
  block->workspace = Workspace{reinterpret_cast<uint64_t*>(base + layout.decisions), base + layout.scratch, steps};
  lockList();
  const bool open = slotOpen.load(std::memory_order_relaxed) != 0;
  if (open) {
    block->next = blocks;
    if (blocks) blocks->previous = block;
    blocks = block;
  }
  unlockList();
  if (!open) {
    releaseBlock(block);
    return nullptr;
  }
  if (!platform::setThreadSlotValue(slot, block)) {
    giveBack(block);
    return nullptr;
  }
  return block;
}

}  // namespace

bool openThreadWorkspaces() {
  const bool open = platform::createThreadSlot(slot, giveBack);
  slotOpen.store(open ? 1 : 0, std::memory_order_seq_cst);
  return open;
}

void closeThreadWorkspaces() {
  if (!slotOpen.exchange(0, std::memory_order_seq_cst)) return;
  platform::deleteThreadSlot(slot);
  if (!lockListWithin(1ul << 24)) return;
  WorkspaceBlock* all = blocks;
  blocks = nullptr;
  unlockList();
  for (const UseCounter& counter : useCounters)
    if (counter.decodes.load(std::memory_order_seq_cst) != 0) return;
  while (all) {
    WorkspaceBlock* next = all->next;
    releaseBlock(all);
    all = next;
  }
}

Workspace* beginWorkspaceUse(unsigned& use, unsigned steps, int32_t** symbols) {
  if (!slotOpen.load(std::memory_order_acquire) || steps > maxWorkspaceSteps) return nullptr;
  auto* block = static_cast<WorkspaceBlock*>(platform::threadSlotValue(slot));
  if (!block || block->workspace.capacity < steps || (symbols && !block->symbols)) {
    // Made for deconvolve's longest frame at least, and never smaller than the
    // block it replaces, so that a thread's block grows a few times at most.
    unsigned capacity = steps > maxSteps ? steps : maxSteps;
    if (block && block->workspace.capacity > capacity) capacity = block->workspace.capacity;
    WorkspaceBlock* old = block;
    if (!(block = newBlock(capacity, symbols || (old && old->symbols)))) return nullptr;
    if (old) giveBack(old);
  }
  use = static_cast<unsigned>(reinterpret_cast<uintptr_t>(block) >> 16) % useCounterCount;
  useCounters[use].decodes.fetch_add(1, std::memory_order_seq_cst);
  if (!slotOpen.load(std::memory_order_seq_cst)) {
    endWorkspaceUse(use);
    return nullptr;
  }
  if (symbols) *symbols = block->symbols;
  return &block->workspace;
}

Workspace* beginWorkspaceUse(unsigned& use) { return beginWorkspaceUse(use, maxSteps, nullptr); }

void endWorkspaceUse(unsigned use) { useCounters[use].decodes.fetch_sub(1, std::memory_order_release); }

}  // namespace viterbi
