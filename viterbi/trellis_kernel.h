// The one trellis kernel body, written over an ops struct of inline intrinsic
// wrappers and instantiated once per instruction set, each instantiation in its
// own file compiled with only that file's flags. The body lives in the namespace
// of the file's instruction set (isa.h) and the ops structs in anonymous
// namespaces, so the linker can never fold a copy built for one instruction set
// into another's path.
//
// First the eight distinct branch metrics of every step (generators 0 and 3 are
// equal) are worked out, vectorised over blocks of steps, and kept as a small
// record per step; the add-compare-select spreads a step's record over its
// butterflies with one byte shuffle (SSE2, which has none, with word shuffles of a
// record kept in the order they want). Decisions are stored in whatever lane order
// the butterflies have (see Workspace::decisions); the traceback's table maps
// states to bits.
//
// This body is a step kernel of chain_pass.h, the driver that runs the forward
// pass as one or more chains of its steps; it also has a single chain of its own,
// with the records made while the steps run.
#pragma once

#include <cstdint>
#include <cstring>

#include "decoder_core.h"
#include "viterbi/isa.h"

namespace viterbi {
namespace VITERBI_ISA_NS {

template <class Ops>
struct TrellisKernel {
  using Vec = typename Ops::Vec;
  static constexpr unsigned width = Ops::width;             // bytes per vector: 16 or 32
  static constexpr unsigned vectors = 64 / width;           // path-metric vectors
  static constexpr unsigned groups = vectors / 2;           // butterfly groups per step
  static constexpr unsigned blockSteps = 16 * (width / 16);  // 16 steps per 128-bit lane
  static constexpr unsigned recordBytes = Ops::recordBytes;  // branch-metric record per step
  // Layouts of the path metrics cycle with this period (see the ops struct).
  static constexpr unsigned phases = Ops::phases;
  // Steps per loop pass: a whole cycle of layouts, or four steps, so that the
  // metrics change registers by renaming and not by moves.
  static constexpr unsigned unit = phases > 1 ? phases : 4;
  // How chain_pass.h splits the forward pass, the ops struct's choice.
  static constexpr unsigned maxChains = Ops::maxChains;
  static constexpr unsigned chainsFor(unsigned stepCount) { return Ops::chainsFor(stepCount); }
  static constexpr unsigned couplingPassesFor(unsigned stepCount) { return Ops::couplingPassesFor(stepCount); }
  static constexpr bool ownsOneChain = true;  // forwardOneChain below

  struct Constants {
    Vec low6;  // 0x3F: complements a branch metric
    typename Ops::Constants ops;
  };

  static constexpr InitialMetrics initialMetrics = makeInitialMetrics();

  // The branch metrics of blockSteps steps, one vector per code word c (bit k the
  // code bit of generator k), lane = step: avg(avg(d0, d1), avg(d2, d3)) >> 2.
  static inline void branchMetrics(const int32_t* symbols, Vec metrics[8]) {
    // Load order that leaves the steps in natural order after the transposes.
    constexpr unsigned slot[16] = {0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15};
    Vec quads[4];  // per 128-bit lane: four steps of four symbol bytes
    for (unsigned m = 0; m < 4; ++m) {
      // Signed then unsigned saturation clamps every symbol to 0..255.
      const Vec low = Ops::packs32(Ops::loadSteps(symbols, slot[4 * m]),
                                   Ops::loadSteps(symbols, slot[4 * m + 1]));
      const Vec high = Ops::packs32(Ops::loadSteps(symbols, slot[4 * m + 2]),
                                    Ops::loadSteps(symbols, slot[4 * m + 3]));
      quads[m] = Ops::packus16(low, high);
    }
    const Vec t0 = Ops::unpacklo8(quads[0], quads[1]), t1 = Ops::unpackhi8(quads[0], quads[1]);
    const Vec t2 = Ops::unpacklo8(quads[2], quads[3]), t3 = Ops::unpackhi8(quads[2], quads[3]);
    const Vec u0 = Ops::unpacklo8(t0, t1), u1 = Ops::unpackhi8(t0, t1);
    const Vec u2 = Ops::unpacklo8(t2, t3), u3 = Ops::unpackhi8(t2, t3);
    const Vec v0 = Ops::unpacklo32(u0, u1), v1 = Ops::unpackhi32(u0, u1);
    const Vec v2 = Ops::unpacklo32(u2, u3), v3 = Ops::unpackhi32(u2, u3);
    const Vec ones = Ops::set1(0xFF);
    // distance[k][c]: the distance of symbol k from code bit c (255 - s for a 1).
    const Vec s0 = Ops::unpacklo64(v0, v2), s1 = Ops::unpackhi64(v0, v2);
    const Vec s2 = Ops::unpacklo64(v1, v3), s3 = Ops::unpackhi64(v1, v3);
    const Vec distance[4][2] = {{s0, Ops::xor_(s0, ones)},
                                {s1, Ops::xor_(s1, ones)},
                                {s2, Ops::xor_(s2, ones)},
                                {s3, Ops::xor_(s3, ones)}};
    Vec first[2][2], second[2][2];  // first[c0][c1], second[c2][c0] (code bit 3 is c0)
    for (unsigned a = 0; a < 2; ++a)
      for (unsigned b = 0; b < 2; ++b) {
        first[a][b] = Ops::avg(distance[0][a], distance[1][b]);
        second[a][b] = Ops::avg(distance[2][a], distance[3][b]);
      }
    const Vec low6 = Ops::set1(0x3F);
    for (unsigned c = 0; c < 8; ++c) {
      const unsigned c0 = c & 1, c1 = (c >> 1) & 1, c2 = (c >> 2) & 1;
      metrics[c] = Ops::and_(Ops::srli16by2(Ops::avg(first[c0][c1], second[c2][c0])), low6);
    }
  }

  // Transposes the metrics into one record per step: bm[Ops::recordOrder[0..7]].
  static inline void storeRecords(const Vec metrics[8], uint8_t* records) {
    static_assert(recordBytes == 8, "eight metrics a record");
    Vec pairs[4][2];
    for (unsigned i = 0; i < 4; ++i) {
      const Vec first = metrics[Ops::recordOrder[2 * i]], second = metrics[Ops::recordOrder[2 * i + 1]];
      pairs[i][0] = Ops::unpacklo8(first, second);
      pairs[i][1] = Ops::unpackhi8(first, second);
    }
    for (unsigned h = 0; h < 2; ++h)
      for (unsigned q = 0; q < 2; ++q) {
        const Vec low = q ? Ops::unpackhi16(pairs[0][h], pairs[1][h]) : Ops::unpacklo16(pairs[0][h], pairs[1][h]);
        const Vec high = q ? Ops::unpackhi16(pairs[2][h], pairs[3][h]) : Ops::unpacklo16(pairs[2][h], pairs[3][h]);
        const unsigned step = 8 * h + 4 * q;
        Ops::storeRecordLanes(records, step, Ops::unpacklo32(low, high));
        Ops::storeRecordLanes(records, step + 2, Ops::unpackhi32(low, high));
      }
  }

  // Subtracts the least new metric from every one. `least` holds in each lane the
  // least of some of them, together all.
  static inline void renormalise(Vec metrics[vectors], Vec least) {
    const Vec amount = Ops::broadcastMinimum(least);
    for (unsigned v = 0; v < vectors; ++v) metrics[v] = Ops::subs(metrics[v], amount);
  }

  // The add-compare-select of one step over all 64 states, without the
  // renormalisation: the new metrics, the least of them per lane (see below),
  // state 0's new metric and the decision word. Group g pairs the predecessors j
  // and j + 32 of its butterflies lane by lane and yields successors 2j and
  // 2j + 1; which butterfly a lane holds depends on the layout of the phase.
  template <unsigned phase>
  __attribute__((always_inline)) static inline void addCompareSelect(const Vec metrics[vectors], const uint8_t* record,
                                                                     const Constants& constants,
                                                                     uint64_t* decisionWord, Vec next[vectors],
                                                                     Vec& least, uint8_t& stateZero) {
    Vec branch[groups];
    Ops::template spread<phase>(record, constants.ops, branch);
    Vec evenDecisions[groups], oddDecisions[groups];
    for (unsigned g = 0; g < groups; ++g) {
      const Vec low = metrics[g], high = metrics[g + groups];
      const Vec metric = branch[g], complement = Ops::xor_(metric, constants.low6);
      const Vec evenFromHigh = Ops::adds(high, complement);
      const Vec oddFromHigh = Ops::adds(high, metric);
      const Vec evenBest = Ops::min(Ops::adds(low, metric), evenFromHigh);
      const Vec oddBest = Ops::min(Ops::adds(low, complement), oddFromHigh);
      // A tie takes the predecessor j + 32: decision 1.
      evenDecisions[g] = Ops::cmpeq(evenBest, evenFromHigh);
      oddDecisions[g] = Ops::cmpeq(oddBest, oddFromHigh);
      Ops::template interleave<phase>(evenBest, oddBest, next[2 * g], next[2 * g + 1]);
      // State 0 is butterfly 0's even successor in lane 0 in every layout: taken
      // before the interleave, the renormalisation's branch resolves a little sooner.
      if (g == 0) stateZero = Ops::firstByte(evenBest);
      // For a renormalisation: the least new metric of each butterfly. Where the
      // step's latency matters most it comes straight from the old metrics (the
      // least of the four candidates), so the reduction need not wait for them.
      const Vec butterflyLeast = Ops::earlyMinimum ? Ops::adds(Ops::min(low, high), Ops::min(metric, complement))
                                                   : Ops::min(evenBest, oddBest);
      least = g == 0 ? butterflyLeast : Ops::min(least, butterflyLeast);
    }
    const uint32_t evenHalf = Ops::template decisionHalf<phase>(evenDecisions, constants.ops);
    const uint32_t oddHalf = Ops::template decisionHalf<phase>(oddDecisions, constants.ops);
    // The two halves of the word stored apart: the low one first (little-endian targets).
    memcpy(reinterpret_cast<uint8_t*>(decisionWord), &evenHalf, 4);
    memcpy(reinterpret_cast<uint8_t*>(decisionWord) + 4, &oddHalf, 4);
  }

  // One whole step.
  template <unsigned phase>
  __attribute__((always_inline)) static inline void step(Vec metrics[vectors], const uint8_t* record,
                                                         const Constants& constants, uint64_t* decisionWord) {
    Vec next[vectors], least;
    uint8_t stateZero;
    addCompareSelect<phase>(metrics, record, constants, decisionWord, next, least, stateZero);
    if (stateZero > renormalisationThreshold) renormalise(next, least);
    for (unsigned v = 0; v < vectors; ++v) metrics[v] = next[v];
  }

  // Steps of phases first..phases-1 in order (a whole cycle of layouts when
  // first is 0), or only the first `count` of them.
  template <unsigned phase = 0>
  __attribute__((always_inline)) static inline void steps(Vec metrics[vectors], const uint8_t* records,
                                                          const Constants& constants, uint64_t* decisions,
                                                          unsigned count = phases) {
    if constexpr (phase < phases) {
      if (phase >= count) return;
      step<phase>(metrics, records + recordBytes * phase, constants, decisions + phase);
      steps<phase + 1>(metrics, records, constants, decisions, count);
    }
  }

  // Branch-metric records of batch `batch` of steps begin..begin + count - 1,
  // stored from `records` on (the batch's first record at batch * blockSteps), a
  // last partial batch from zeros past the frame (blockSymbols). Returns false
  // when there is no such batch.
  static inline bool batchRecords(const int32_t* softSymbols, unsigned begin, unsigned count, unsigned batch,
                                  uint8_t* records) {
    const unsigned first = batch * blockSteps;
    if (first >= count) return false;
    alignas(64) int32_t padded[4 * blockSteps];
    Vec branch[8];
    branchMetrics(blockSymbols<blockSteps>(&softSymbols[4 * size_t{begin}], count, first, padded), branch);
    storeRecords(branch, records + recordBytes * first);
    return true;
  }

  // The records of steps 0..count - 1, every batch of them.
  static inline void allRecords(const int32_t* softSymbols, unsigned count, uint8_t* records) {
    for (unsigned batch = 0; batchRecords(softSymbols, 0, count, batch, records); ++batch) {
    }
  }

  static Vec zero() { return Ops::set1(0); }
  static bool equal(Vec a, Vec b) { return Ops::equal(a, b); }

  static inline void startMetrics(Vec metrics[vectors]) {
    for (unsigned v = 0; v < vectors; ++v) metrics[v] = Ops::load(initialMetrics.bytes + width * v);
  }

  // The forward pass as one chain, decisions into `decisions`. The records of the
  // next superblock are worked out while this one's steps run, a batch at a time
  // between groups of steps that do not wait for them, so that the two overlap.
  static void forwardOneChain(uint64_t* decisions, const int32_t* softSymbols, unsigned stepCount,
                              const Constants& constants) {
    Vec metrics[vectors];
    startMetrics(metrics);
    constexpr unsigned superSteps = blockSteps * phases;
    constexpr unsigned unrolledSteps = unit;
    static_assert(superSteps % unrolledSteps == 0, "whole passes in a superblock");
    constexpr unsigned batches = superSteps / blockSteps;
    constexpr unsigned stepsPerBatch = superSteps / batches / phases * phases;
    alignas(64) uint8_t records[2][superSteps * recordBytes];
    allRecords(softSymbols, stepCount < superSteps ? stepCount : superSteps, records[0]);
    for (unsigned t = 0, current = 0; t < stepCount; t += superSteps, current ^= 1) {
      const unsigned next = t + superSteps;
      const unsigned nextCount = next >= stepCount ? 0 : stepCount - next < superSteps ? stepCount - next : superSteps;
      uint8_t* nextRecords = records[current ^ 1];
      const uint8_t* stepRecords = records[current];
      const unsigned count = stepCount - t < superSteps ? stepCount - t : superSteps;
      unsigned i = 0, batch = 0;
      if constexpr (batches == 1) batch = batchRecords(softSymbols, next, nextCount, 0, nextRecords);
      for (; i + unrolledSteps <= count; i += unrolledSteps) {
        if constexpr (batches > 1)
          if (i == batch * stepsPerBatch && batchRecords(softSymbols, next, nextCount, batch, nextRecords)) ++batch;
        for (unsigned u = 0; u < unrolledSteps; u += phases)
          steps(metrics, stepRecords + recordBytes * (i + u), constants, decisions + t + i + u);
      }
      for (; i + phases <= count; i += phases) steps(metrics, stepRecords + recordBytes * i, constants, decisions + t + i);
      if (i < count) steps(metrics, stepRecords + recordBytes * i, constants, decisions + t + i, count - i);
      while (batchRecords(softSymbols, next, nextCount, batch, nextRecords)) ++batch;
    }
  }

  static Constants makeConstants() { return {Ops::set1(0x3F), Ops::constants()}; }
};

}  // namespace VITERBI_ISA_NS
}  // namespace viterbi
