// The processor report: what the environment says about the processor, and the
// instruction sets that the library under test reports through GetCPUCaps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "processor_family.h"
#include "viterbi.h"

namespace bench {

constexpr size_t processorTextSize = 256;
constexpr size_t instructionSetTextSize = 128;

// Appends as much of `more` as fits into the terminated text of `size` bytes.
void appendText(char* text, size_t size, const char* more);

// The family's instruction-set line for the GetCPUCaps word. x86: "Instruction
// sets: SSE2" followed by one fragment per set bit 0..7, lowest first; ARM:
// "Instruction sets: NEON" for bit 8, else "Instruction sets: none"; any other
// family: "Instruction sets: none". The other bits mean nothing.
void formatInstructionSets(const ProcessorFamily& family, int32_t cpuCaps, char* text, size_t size);
// The same for the family the benchmark is built for.
void formatInstructionSets(int32_t cpuCaps, char* text, size_t size);

// Calls getCpuCaps once and returns its word unchanged. processorText
// (processorTextSize bytes) gets "<identifier>\nCPU Level: <level> / Revision:
// <revision>", a missing fact empty, cut to fit; instructionSetText
// (instructionSetTextSize bytes) gets formatInstructionSets.
int32_t describeProcessor(ViterbiGetCpuCapsFunction getCpuCaps, char* processorText,
                          char* instructionSetText);

}  // namespace bench
