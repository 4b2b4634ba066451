// The precise decoder's forward passes (deconvolvePrecise, precise_core.h): one
// per instruction set in the x86 folder, and the portable one; each with the
// table of where it puts each state's decision, for the traceback. Each needs its
// instruction set (and the ones below it) at run time.
#pragma once

#include "decoder_core.h"
#include "kernel_name.h"

namespace viterbi {

// Decisions in butterfly order (butterflyOrderLayout).
void forwardPrecisePortable(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);

// The table of the kernels of eight lanes in state order, which put group g's
// decisions at bits 16 g .. (precise_kernel.h): the 128-bit x86 kernels, NEON's.
extern const TracebackTable preciseStateOrderLayout;

#ifdef VITERBI_FAMILY_X86
void forwardPreciseSse2(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);
void forwardPreciseSsse3(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);
void forwardPreciseSse41(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);
void forwardPreciseAvx(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);
// On the chain driver: also compiled for the tests' chain-testing copy (kernel_name.h).
void VITERBI_KERNEL_NAME(forwardPreciseAvx2)(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);
// AVX512F and BW; decisions in butterfly order (butterflyOrderLayout).
void VITERBI_KERNEL_NAME(forwardPreciseAvx512)(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);
extern const TracebackTable preciseAvx2Layout;  // the AVX2 kernel's cycling layouts
#endif

#ifdef VITERBI_FAMILY_ARM
// Decisions as the 128-bit x86 kernels put them (preciseStateOrderLayout).
void forwardPreciseNeon(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);
#endif

}  // namespace viterbi
