// One decoder workspace per thread, made on a thread's first decode and released
// when the thread ends, so that any number of threads may decode at once.
#pragma once

#include "decoder_core.h"

namespace viterbi {

// At load: false when the operating system gives no per-thread slot.
bool openThreadWorkspaces();
// At unload: releases the calling thread's workspace and the slot.
void closeThreadWorkspaces();
// The calling thread's workspace; nullptr when none could be made (no slot, or
// no memory).
Workspace* threadWorkspace();

}  // namespace viterbi
