// What the processor and the operating system let this library run: the bits of
// the GetCPUCaps word (viterbi_contract.h) for what it reports, and bits above
// them that only a processor family's own variants use.
#pragma once

#include <cstdint>

#include "viterbi_contract.h"

namespace viterbi {

// Bits from here up are never GetCPUCaps bits: a family's features that a variant
// needs beyond the ones it reports (the word has room for 16 of those).
constexpr uint32_t firstInternalCap = 1u << 16;

// The features of this processor, as its family's code reads them (x86/, ...);
// 0 where the build has no family folder.
uint32_t detectFeatures();

// This machine's features, read once.
uint32_t processorFeatures();

}  // namespace viterbi
