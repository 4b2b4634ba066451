// The x86 kernels, one per instruction set, and what each needs at run time. Each
// file kernel_<set>.cpp is compiled with its own flags and defines one of these.
#pragma once

#include "viterbi/decoder_core.h"
#include "viterbi/kernel_name.h"
#include "viterbi/x86/cpu_features.h"

namespace viterbi {

void VITERBI_KERNEL_NAME(forwardSse2)(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);
void VITERBI_KERNEL_NAME(forwardSsse3)(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);
void VITERBI_KERNEL_NAME(forwardSse41)(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);
void VITERBI_KERNEL_NAME(forwardAvx)(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);
void VITERBI_KERNEL_NAME(forwardAvx2)(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);
// AVX512F, BW, VL and VBMI.
void VITERBI_KERNEL_NAME(forwardAvx512)(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);

// The features each kernel's flags allow the compiler to use (AVX: what -mavx
// implies).
constexpr uint32_t needsSsse3 = capSse3 | capSsse3;
constexpr uint32_t needsSse41 = needsSsse3 | capSse41;
constexpr uint32_t needsAvx = needsSse41 | capSse42 | capAvx;
constexpr uint32_t needsAvx2 = needsAvx | capAvx2;
constexpr uint32_t needsAvx512 = needsAvx2 | capAvx512 | capAvx512Vbmi;

}  // namespace viterbi
