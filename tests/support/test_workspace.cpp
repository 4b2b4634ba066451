// Test workspaces on the aligned heap: one block, the decisions and then the
// scratch, as the library lays out a thread's.
#include "test_workspace.h"

#include <cstdlib>

#include "platform/platform.h"

namespace support {

TestWorkspace::TestWorkspace(unsigned steps) {
  const size_t decisionBytes = (sizeof(uint64_t) * steps + 63) / 64 * 64;
  auto* block = static_cast<uint8_t*>(platform::allocateAligned(decisionBytes + viterbi::scratchBytesFor(steps), 64));
  if (!block) abort();  // a test cannot go on without it
  workspace = viterbi::Workspace{reinterpret_cast<uint64_t*>(block), block + decisionBytes, steps};
}

TestWorkspace::~TestWorkspace() { platform::freeAligned(workspace.decisions); }

}  // namespace support
