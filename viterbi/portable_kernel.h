// The kernel in plain C++ that every build has: it runs on any processor and
// needs no feature, so its row comes last in the dispatch table.
#pragma once

#include "decoder_core.h"

namespace viterbi {

// Decisions in butterfly order (butterflyOrderLayout).
void forwardPortable(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);

}  // namespace viterbi
