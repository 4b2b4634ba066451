// Test workspaces on the aligned heap.
#include "test_workspace.h"

#include <cstdlib>

#include "platform/platform.h"

namespace support {

TestWorkspace::TestWorkspace(unsigned steps) {
  auto* decisions = static_cast<uint64_t*>(platform::allocateAligned(sizeof(uint64_t) * steps, 64));
  auto* scratch = static_cast<uint8_t*>(platform::allocateAligned(viterbi::scratchBytesFor(steps), 64));
  if (!decisions || !scratch) abort();  // a test cannot go on without it
  workspace = viterbi::Workspace{decisions, scratch, steps};
}

TestWorkspace::~TestWorkspace() {
  platform::freeAligned(workspace.decisions);
  platform::freeAligned(workspace.scratch);
}

}  // namespace support
