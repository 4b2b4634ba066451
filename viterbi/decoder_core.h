// What every instruction-set variant of the decoder shares: the frame limits, the
// workspace with its decisions and their bit layout, the traceback and the
// code-word table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "viterbi_contract.h"

namespace viterbi {

constexpr unsigned maxFrameBits = VITERBI_MAX_FRAME_BITS;
constexpr unsigned tailSteps = 6;
constexpr unsigned maxSteps = maxFrameBits + tailSteps;
constexpr unsigned renormalisationThreshold = 150;  // state 0 above this triggers it

// The working state of one decode call. Every kernel and the traceback work only
// in the workspace they are given, so calls with different workspaces may run at
// the same time; the caller owns it (the library keeps one per thread).
struct Workspace {
  // One 64-bit word of survivor decisions per trellis step, in the order the
  // kernels collect them: the decision of successor 2j + x (x = 0, 1) is bit
  // 32x + lane, where lane is the lane that held butterfly j in that step's
  // layout of the path metrics. 1 means the survivor came from predecessor j + 32.
  alignas(64) uint64_t decisions[maxSteps];
  // Room for a kernel's own use: eight bytes for every step of the longest frame
  // and of one batch of up to 32 steps more. A kernel that uses it asserts there
  // what it needs.
  static constexpr size_t scratchBytes = (maxSteps + 32) * 8;
  alignas(64) uint8_t scratch[scratchBytes];
};

// Decodes one frame in `workspace`; the signature of every variant.
using DecodeFunction = int32_t (*)(Workspace& workspace, uint32_t frameBits, const int32_t* softSymbols,
                                   uint8_t* outputBits);

// The lane of butterfly j in the path-metric layouts of the kernels. The 128-bit
// kernels keep one layout, the butterflies in order. The AVX2 kernel cycles
// through five (see kernel_avx2.cpp): in layout k < 4 the lane's top bit is bit k
// of j and its other four bits are the other bits of j, highest first; layout 4
// is butterfly order. Step u has layout u mod 5.
constexpr unsigned cyclingLayouts = 5;
constexpr unsigned cyclingLaneOf(unsigned layout, unsigned j) {
  if (layout == 4) return j;
  const unsigned others = ((j >> (layout + 1)) << layout) | (j & ((1u << layout) - 1));
  return ((j >> layout) & 1) << 4 | others;
}

// The AVX512F kernel's layouts (see kernel_avx512.cpp): in phase p = step mod 6
// the decision of successor s is bit rotr6(s, p + 1) of the step's word, s with
// its six bits rotated right by p + 1.
constexpr unsigned rotatingLayouts = 6;
constexpr unsigned rotatingBitOf(unsigned phase, unsigned state) {
  const unsigned r = (phase + 1) % rotatingLayouts;
  return ((state >> r) | (state << (6 - r))) & 63;
}

// Where the traceback finds a decision. rows[r][h] is the bit of the decision
// word of a step with layout r mod `period` that holds the decision of the state
// whose six newest decoded bits are h (bit 0 the newest: the state is h with its
// six bits reversed); rows repeat with the period (5, or 6 for the rotating
// layouts) so that the eight steps of a byte, for chains a few layouts apart, are
// reached from one row by fixed offsets. reversedBytes[b] is b with its bit order
// reversed.
struct TracebackTable {
  alignas(256) uint8_t rows[2 * rotatingLayouts + 6][256];  // aligned: see traceSegments
  uint8_t reversedBytes[256];
  unsigned period;
};
extern const TracebackTable butterflyOrderTable;   // the 128-bit kernels
extern const TracebackTable cyclingLayoutTable;    // the AVX2 kernel
extern const TracebackTable rotatingLayoutTable;   // the AVX512F kernel

// Traces back from state 0 after the last tail step and writes ceil(frameBits / 8)
// bytes, most significant bit first; unused low bits of the last byte are 0.
void traceBack(unsigned frameBits, const uint64_t* decisions, const TracebackTable& table, uint8_t* outputBits);

// Code word of register value 2j for generators 0x6D, 0x4F, 0x53 (generator 3
// equals generator 0): bit k is the code bit of generator k. The eight values index
// the eight distinct branch metrics of a step.
constexpr unsigned codeWordOf(unsigned j) {
  auto parity = [](unsigned v) {
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return v & 1;
  };
  return parity(0x6D & (2 * j)) | parity(0x4F & (2 * j)) << 1 | parity(0x53 & (2 * j)) << 2;
}

// Byte j is the code word of butterfly j: the shuffle index that spreads a step's
// eight branch metrics over its 32 butterflies.
struct SpreadIndex {
  alignas(32) uint8_t bytes[32];
};
constexpr SpreadIndex makeSpreadIndex() {
  SpreadIndex index{};
  for (unsigned j = 0; j < 32; ++j) index.bytes[j] = static_cast<uint8_t>(codeWordOf(j));
  return index;
}

// The order of the eight metrics in a step's record for kernels that shuffle
// them by code word.
constexpr unsigned identityRecordOrder[8] = {0, 1, 2, 3, 4, 5, 6, 7};

// Path metrics at the start of a frame: state 0 at 0, the others at 63.
struct InitialMetrics {
  alignas(64) uint8_t bytes[64];
};
constexpr InitialMetrics makeInitialMetrics() {
  InitialMetrics initial{};
  for (unsigned s = 1; s < 64; ++s) initial.bytes[s] = 63;
  return initial;
}

}  // namespace viterbi
