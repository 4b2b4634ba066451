// The dispatch table and the emulated variants compiled a second time with the
// hook that forces each outcome of the chain checks (viterbi/chain_testing.h):
// libraries viterbi_chain_testing and viterbi_emulated_chain_testing, for the
// tests only.
#pragma once

#include "viterbi/chain_testing.h"
#include "viterbi/variants.h"

namespace viterbi {

extern const Variant variantsChainTesting[];
extern const unsigned variantCountChainTesting;
extern const Variant emulatedVariantsChainTesting[];
extern const unsigned emulatedVariantCountChainTesting;

}  // namespace viterbi
