// One decoder workspace per thread, made on a thread's first decode and given
// back when the thread ends, or when the library is unloaded for threads still
// alive then, so that any number of threads may decode at once and a host that
// reloads the library keeps nothing of it. It holds deconvolve's longest frame;
// a thread that decodes a longer one (DAB's, up to 43,776 bits), or wants room for
// its input symbols too, gets a larger one in its place.
#pragma once

#include "decoder_core.h"

namespace viterbi {

// At load: false when the operating system gives no per-thread slot.
bool openThreadWorkspaces();
// At unload: gives back every thread's workspace. A workspace whose thread is
// decoding right then (a process ending under its threads) is left to the
// operating system.
void closeThreadWorkspaces();

// The calling thread's workspace for one decode of up to maxSteps trellis steps
// (deconvolve's longest frame), made on its first; nullptr when none can be had
// (no slot, no memory, or the library is being unloaded). `use` receives what
// endWorkspaceUse needs, which must follow every call that gave a workspace.
Workspace* beginWorkspaceUse(unsigned& use);
// The same for `steps` trellis steps (at most maxWorkspaceSteps), with room for
// 4 x steps input symbols at *symbols when `symbols` is not null. A thread's
// workspace is replaced by a larger one only when a call needs more than it holds.
Workspace* beginWorkspaceUse(unsigned& use, unsigned steps, int32_t** symbols);
void endWorkspaceUse(unsigned use);

// The most steps a thread's workspace is made for.
constexpr unsigned maxWorkspaceSteps = 1u << 20;

}  // namespace viterbi
