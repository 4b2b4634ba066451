// What the benchmark says and measures for each processor family: the words of
// its instruction-set line, built from the GetCPUCaps bits that mean something
// there, and the variants of the library under test it measures, in order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

struct CapabilityFragment {
  uint32_t bit;
  const char* text;
};

struct MeasuredVariant {
  int digit;         // the selection digit
  const char* name;  // as the run's heading gives it
  uint32_t gate;     // the GetCPUCaps bits it needs (0: runs everywhere)
};

struct ProcessorFamily {
  // The line's start; then one fragment per set bit, lowest first; `bare` in
  // place of the fragments when none is set (nullptr: nothing).
  const char* lineStart;
  const CapabilityFragment* fragments;
  size_t fragmentCount;
  const char* bare;
  const MeasuredVariant* variants;
  size_t variantCount;
  // The selection file's digits run from 0 to this one (x86 5, ARM 7, other 6);
  // the benchmark reads and writes no other.
  int highestDigit;
};

extern const ProcessorFamily x86Family;  // "Instruction sets: SSE2, ..."; SSE2 .. AVX512F
extern const ProcessorFamily armFamily;  // "Instruction sets: NEON"; portable, NEON
// Every other processor (riscv64, ...): "Instruction sets: none"; portable.
extern const ProcessorFamily otherFamily;

// The family the benchmark is built for.
const ProcessorFamily& thisFamily();

}  // namespace bench
