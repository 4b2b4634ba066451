// Per-thread workspaces in page blocks from the operating system, found through
// one per-thread slot: no lock and no allocation on the decode path after a
// thread's first call.
#include "thread_workspace.h"

#include "platform/platform.h"

namespace viterbi {

namespace {

platform::ThreadSlot slot;
bool slotOpen = false;  // written at load and unload only, which the loader serialises

void releaseWorkspace(void* workspace) { platform::releasePages(workspace, sizeof(Workspace)); }

}  // namespace

bool openThreadWorkspaces() {
  slotOpen = platform::createThreadSlot(slot, releaseWorkspace);
  return slotOpen;
}

void closeThreadWorkspaces() {
  if (!slotOpen) return;
  if (void* own = platform::threadSlotValue(slot)) {
    platform::setThreadSlotValue(slot, nullptr);
    releaseWorkspace(own);
  }
  platform::deleteThreadSlot(slot);
  slotOpen = false;
}

Workspace* threadWorkspace() {
  if (!slotOpen) return nullptr;
  if (void* existing = platform::threadSlotValue(slot)) return static_cast<Workspace*>(existing);
  void* fresh = platform::allocatePages(sizeof(Workspace));
  if (!fresh) return nullptr;
  if (!platform::setThreadSlotValue(slot, fresh)) {
    releaseWorkspace(fresh);
    return nullptr;
  }
  return static_cast<Workspace*>(fresh);
}

}  // namespace viterbi
