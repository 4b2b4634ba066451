// The processor families' words and variants. Both are plain data, built on every
// processor, so that the tests check each family's texts everywhere.
#include "processor_family.h"

#include "viterbi_contract.h"

namespace bench {

namespace {

const CapabilityFragment x86Fragments[VITERBI_CAP_BITS] = {
    {VITERBI_CAP_SSE3, ", SSE3"}, {VITERBI_CAP_SSSE3, ", SSSE3"}, {VITERBI_CAP_SSE41, ", SSE4.1"},
    {VITERBI_CAP_SSE42, ", SSE4.2"}, {VITERBI_CAP_AVX, ", AVX"}, {VITERBI_CAP_AVX2, ", AVX2"},
    {VITERBI_CAP_FMA3, ", FMA3"}, {VITERBI_CAP_AVX512, ", AVX512F+BW+VL"}};

const MeasuredVariant x86Variants[] = {
    {VITERBI_DIGIT_SSE2, "SSE2", VITERBI_DIGIT_GATE(VITERBI_DIGIT_SSE2)},
    {VITERBI_DIGIT_SSSE3, "SSSE3", VITERBI_DIGIT_GATE(VITERBI_DIGIT_SSSE3)},
    {VITERBI_DIGIT_SSE41, "SSE4.1", VITERBI_DIGIT_GATE(VITERBI_DIGIT_SSE41)},
    {VITERBI_DIGIT_AVX, "AVX", VITERBI_DIGIT_GATE(VITERBI_DIGIT_AVX)},
    {VITERBI_DIGIT_AVX2, "AVX2", VITERBI_DIGIT_GATE(VITERBI_DIGIT_AVX2)},
    {VITERBI_DIGIT_AVX512F, "AVX512F", VITERBI_DIGIT_GATE(VITERBI_DIGIT_AVX512F)}};

const CapabilityFragment armFragments[] = {{VITERBI_CAP_NEON, " NEON"}};

// The portable variant first, as the measure of what NEON adds.
const MeasuredVariant armVariants[] = {{VITERBI_DIGIT_PORTABLE, "portable", 0},
                                       {VITERBI_DIGIT_NEON, "NEON", VITERBI_CAP_NEON}};

// A family without a vector kernel: the portable variant is all the library has.
const MeasuredVariant otherVariants[] = {{VITERBI_DIGIT_PORTABLE, "portable", 0}};

}  // namespace

const ProcessorFamily x86Family = {"Instruction sets: SSE2", x86Fragments, sizeof x86Fragments / sizeof x86Fragments[0],
                                   nullptr, x86Variants, sizeof x86Variants / sizeof x86Variants[0],
                                   VITERBI_DIGIT_AVX512F};
const ProcessorFamily armFamily = {"Instruction sets:", armFragments, sizeof armFragments / sizeof armFragments[0],
                                   " none", armVariants, sizeof armVariants / sizeof armVariants[0],
                                   VITERBI_DIGIT_NEON};
// No GetCPUCaps bit means anything there.
const ProcessorFamily otherFamily = {"Instruction sets: none", nullptr, 0, nullptr, otherVariants,
                                     sizeof otherVariants / sizeof otherVariants[0], VITERBI_DIGIT_PORTABLE};

}  // namespace bench
