// Per-thread workspaces in page blocks from the operating system, found through
// one per-thread slot: no lock and no allocation on the decode path after a
// thread's first call.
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
  Workspace workspace;
};

platform::ThreadSlot slot;
std::atomic<bool> slotOpen{false};

WorkspaceBlock* blocks = nullptr;  // every thread's block, while listLocked is held
std::atomic<bool> listLocked{false};

struct alignas(64) UseCounter {
  std::atomic<uint32_t> decodes{0};
};
constexpr unsigned useCounterCount = 8;
UseCounter useCounters[useCounterCount];

void lockList() {
  while (listLocked.exchange(true, std::memory_order_acquire))
    while (listLocked.load(std::memory_order_relaxed)) {
    }
}

// The unload's try: a thread that the system stopped while it held the lock (a
// process ending) would otherwise keep the unload waiting for ever.
bool lockListWithin(unsigned long tries) {
  for (unsigned long i = 0; i < tries; ++i)
    if (!listLocked.load(std::memory_order_relaxed) && !listLocked.exchange(true, std::memory_order_acquire))
      return true;
  return false;
}

void unlockList() { listLocked.store(false, std::memory_order_release); }

void unlink(WorkspaceBlock* block) {
  if (block->previous)
    block->previous->next = block->next;
  else
    blocks = block->next;
  if (block->next) block->next->previous = block->previous;
}

void releaseBlock(WorkspaceBlock* block) { platform::releasePages(block, sizeof(WorkspaceBlock)); }

// An ending thread's block (the slot's release), or a block that could not be
// put into the slot. Once the library is closing, the unload owns every block.
void giveBack(void* value) {
  auto* block = static_cast<WorkspaceBlock*>(value);
  lockList();
  const bool open = slotOpen.load(std::memory_order_relaxed);
  if (open) unlink(block);
  unlockList();
  if (open) releaseBlock(block);
}

WorkspaceBlock* newBlock() {
  auto* block = static_cast<WorkspaceBlock*>(platform::allocatePages(sizeof(WorkspaceBlock)));  // zero-filled
  if (!block) return nullptr;
  lockList();
  const bool open = slotOpen.load(std::memory_order_relaxed);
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
  slotOpen.store(open, std::memory_order_seq_cst);
  return open;
}

void closeThreadWorkspaces() {
  if (!slotOpen.exchange(false, std::memory_order_seq_cst)) return;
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

Workspace* beginWorkspaceUse(unsigned& use) {
  if (!slotOpen.load(std::memory_order_acquire)) return nullptr;
  auto* block = static_cast<WorkspaceBlock*>(platform::threadSlotValue(slot));
  if (!block && !(block = newBlock())) return nullptr;
  use = static_cast<unsigned>(reinterpret_cast<uintptr_t>(block) >> 16) % useCounterCount;
  useCounters[use].decodes.fetch_add(1, std::memory_order_seq_cst);
  if (!slotOpen.load(std::memory_order_seq_cst)) {
    endWorkspaceUse(use);
    return nullptr;
  }
  return &block->workspace;
}

void endWorkspaceUse(unsigned use) { useCounters[use].decodes.fetch_sub(1, std::memory_order_release); }

}  // namespace viterbi
