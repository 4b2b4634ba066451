// One decoder workspace per thread, made on a thread's first decode and given
// back when the thread ends, or when the library is unloaded for threads still
// alive then, so that any number of threads may decode at once and a host that
// reloads the library keeps nothing of it.
#pragma once

#include "decoder_core.h"

namespace viterbi {

// At load: false when the operating system gives no per-thread slot.
bool openThreadWorkspaces();
// At unload: gives back every thread's workspace. A workspace whose thread is
// decoding right then (a process ending under its threads) is left to the
// operating system.
void closeThreadWorkspaces();

// The calling thread's workspace for one decode, made on its first; nullptr when
// none can be had (no slot, no memory, or the library is being unloaded). `use`
// receives what endWorkspaceUse needs, which must follow every call that gave a
// workspace.
Workspace* beginWorkspaceUse(unsigned& use);
void endWorkspaceUse(unsigned use);

}  // namespace viterbi
