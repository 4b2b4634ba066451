// What every variant of the decoder shares: the frame limits, the workspace with
// its decisions, the tables that say where a kernel puts them, the traceback and
// the code-word table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "viterbi/isa.h"
#include "viterbi_contract.h"

namespace viterbi {

constexpr unsigned maxFrameBits = VITERBI_MAX_FRAME_BITS;
constexpr unsigned tailSteps = 6;
constexpr unsigned maxSteps = maxFrameBits + tailSteps;
constexpr unsigned renormalisationThreshold = 150;  // state 0 above this triggers it

// Room a kernel has for its own use in a workspace of `steps` trellis steps:
// sixteen bytes for every step and for up to 32 steps more (the precise AVX2
// kernel's records of 16-bit metrics and its batches; the others take eight). A
// kernel that uses it asserts there that its needs fit (recordsFitScratch).
constexpr size_t scratchBytesPerStep = 16;
constexpr unsigned scratchSpareSteps = 32;
namespace VITERBI_ISA_NS {  // inline code: the namespace of the instruction set (isa.h)
constexpr size_t scratchBytesFor(unsigned steps) { return (size_t{steps} + scratchSpareSteps) * scratchBytesPerStep; }
// Whether records of recordBytes a step, over a frame's steps and `extraSteps` more,
// and `extraBytes` after them, fit the scratch of a workspace of any capacity.
constexpr bool recordsFitScratch(size_t recordBytes, unsigned extraSteps, size_t extraBytes = 0) {
  return recordBytes <= scratchBytesPerStep &&
         recordBytes * extraSteps + extraBytes <= scratchBytesPerStep * scratchSpareSteps;
}
}  // namespace VITERBI_ISA_NS

// The working state of one decode call. Every kernel and the traceback work only
// in the workspace they are given, so calls with different workspaces may run at
// the same time; the caller owns the memory it points to (the library keeps one
// block per thread, tests and benchmarks their own), 64-byte aligned.
struct Workspace {
  // One 64-bit word of survivor decisions per trellis step, `capacity` of them, in
  // the order the kernel collects them (its TracebackTable says where each state's
  // is). 1 means the survivor came from predecessor j + 32 (of successors 2j and
  // 2j + 1).
  uint64_t* decisions;
  // scratchBytesFor(capacity) bytes for the kernel's own use.
  uint8_t* scratch;
  // Trellis steps it holds: at least maxSteps.
  unsigned capacity;
};

// The forward pass of one kernel: the decisions of steps 0..stepCount - 1 (at most
// workspace.capacity) into workspace.decisions, from 4 * stepCount soft symbols
// (clamped to 0..255, any 4-byte alignment), using only `workspace`.
using ForwardFunction = void (*)(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);

// A whole decode of one frame in `workspace` (forward pass and traceback), with the
// contract of decodeWith (variants.h).
using DecodeFunction = int32_t (*)(Workspace& workspace, uint32_t frameBits, const int32_t* softSymbols,
                                   uint8_t* outputBits);

// Where a kernel's decisions lie, and how the traceback finds them. rows[r][h] is
// the bit of the decision word of a step with layout r mod `period` that holds the
// decision of the state whose six newest decoded bits are h (bit 0 the newest: the
// state is h with its six bits reversed); rows repeat with the period so that the
// eight steps of a byte, for chains a few layouts apart, are reached from one row
// by fixed offsets. reversedBytes[b] is b with its bit order reversed. Each kernel
// names its table in its row of the dispatch table (variants.h).
constexpr unsigned maxLayoutPeriod = 6;
struct TracebackTable {
  alignas(256) uint8_t rows[2 * maxLayoutPeriod + 6][256];  // aligned: a fast traceback may rely on it
  uint8_t reversedBytes[256];
  unsigned period;
};

// Traces back from state 0 after the last tail step and writes ceil(frameBits / 8)
// bytes, most significant bit first; unused low bits of the last byte are 0. Every
// traceback of a processor family gives the bits of the portable one.
using TraceBackFunction = void (*)(unsigned frameBits, const uint64_t* decisions, const TracebackTable& table,
                                   uint8_t* outputBits);
void traceBackPortable(unsigned frameBits, const uint64_t* decisions, const TracebackTable& table,
                       uint8_t* outputBits);

// The portable kernels' layout: butterfly order (butterflyOrderBitOf).
extern const TracebackTable butterflyOrderLayout;

// Helpers that the kernels inline, in the namespace of the instruction set they
// are compiled for (isa.h).
namespace VITERBI_ISA_NS {

constexpr unsigned reversedBits(unsigned value, unsigned bits) {
  unsigned result = 0;
  for (unsigned i = 0; i < bits; ++i) result |= ((value >> i) & 1) << (bits - 1 - i);
  return result;
}

// The table of a layout given by bitOf(layout, state), the bit of a step's word
// with that layout (0 .. period - 1) that holds the decision of `state`.
template <class BitOf>
constexpr TracebackTable makeTracebackTable(unsigned period, BitOf bitOf) {
  TracebackTable table{};
  table.period = period;
  for (unsigned row = 0; row < sizeof table.rows / sizeof table.rows[0]; ++row)
    for (unsigned history = 0; history < 256; ++history)
      table.rows[row][history] = static_cast<uint8_t>(bitOf(row % period, reversedBits(history & 63, 6)));
  for (unsigned b = 0; b < 256; ++b) table.reversedBytes[b] = static_cast<uint8_t>(reversedBits(b, 8));
  return table;
}

// A kernel's layouts worked out lane by lane: bit[layout][state] is the bit of a
// step's word with that layout that holds the decision of successor `state`, for
// layouts 0 .. count - 1. Built forward from the lanes, it is cheap for a
// compiler to evaluate where searching the lanes for every state is not.
struct LayoutBits {
  uint8_t bit[maxLayoutPeriod][64];
  unsigned count;
};
// The table of such layouts read with `period` (step u has layout u mod count).
constexpr TracebackTable makeTracebackTable(unsigned period, const LayoutBits& bits) {
  return makeTracebackTable(period, [&bits](unsigned layout, unsigned state) -> unsigned {
    return bits.bit[layout % bits.count][state];
  });
}

// Butterfly order, one layout for every step: the decision of successor 2j + x is
// bit 32x + j. Its period is 5 only so that a traceback built for periods 5 and 6
// reads it as it reads the others.
constexpr unsigned butterflyOrderBitOf(unsigned, unsigned state) { return 32 * (state & 1) + (state >> 1); }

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
// them by code word (the trellis kernels' and the precise kernels' records).
constexpr unsigned identityRecordOrder[8] = {0, 1, 2, 3, 4, 5, 6, 7};

// A soft symbol clamped to 0..255.
constexpr unsigned clampedSymbol(int32_t value) {
  return value < 0 ? 0u : value > 255 ? 255u : static_cast<unsigned>(value);
}

// The soft symbols of steps first .. first + blockSteps - 1 of a frame of
// stepCount steps (first < stepCount): the frame's own where the block lies
// within it; else those that remain, copied into `padded` and followed by zeros,
// so that nothing past the frame is read. The symbols are reached by index, so no
// pointer is formed past the frame either.
template <unsigned blockSteps>
__attribute__((always_inline)) inline const int32_t* blockSymbols(const int32_t* softSymbols, unsigned stepCount,
                                                                  unsigned first, int32_t (&padded)[4 * blockSteps]) {
  const int32_t* symbols = &softSymbols[4 * size_t{first}];
  if (first + blockSteps <= stepCount) return symbols;
  const size_t remaining = 4 * size_t{stepCount - first};
  memcpy(padded, symbols, sizeof(int32_t) * remaining);
  memset(padded + remaining, 0, sizeof(int32_t) * (4 * blockSteps - remaining));
  return padded;
}

// The records of steps 0..stepCount - 1, a block of blockSteps steps at a time:
// makeBlock(symbols, records + recordSize * first) makes the records of the block
// from step `first` on from its symbols (blockSymbols). Whole blocks are written,
// so `records` has room for stepCount rounded up to a whole block.
template <unsigned blockSteps, size_t recordSize, class Record, class MakeBlock>
__attribute__((always_inline)) inline void recordsInBlocks(const int32_t* softSymbols, unsigned stepCount,
                                                           Record* records, MakeBlock makeBlock) {
  alignas(64) int32_t padded[4 * blockSteps];
  for (unsigned first = 0; first < stepCount; first += blockSteps)
    makeBlock(blockSymbols<blockSteps>(softSymbols, stepCount, first, padded), records + recordSize * first);
}

// Path metrics at the start of a frame: state 0 at 0, the others at 63.
struct InitialMetrics {
  alignas(64) uint8_t bytes[64];
};
constexpr InitialMetrics makeInitialMetrics() {
  InitialMetrics initial{};
  for (unsigned s = 1; s < 64; ++s) initial.bytes[s] = 63;
  return initial;
}

}  // namespace VITERBI_ISA_NS

}  // namespace viterbi
