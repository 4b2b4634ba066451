// The traceback that the x86 kernels ship with: the bits of traceBackPortable,
// with eight segments of the frame traced side by side in x86-64 assembly so
// that their serial chains of table loads overlap.
#pragma once

#include "viterbi/decoder_core.h"

namespace viterbi {

void traceBackX86(unsigned frameBits, const uint64_t* decisions, const TracebackTable& table, uint8_t* outputBits);

}  // namespace viterbi
