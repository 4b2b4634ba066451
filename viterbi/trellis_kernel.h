// The one trellis kernel body, written over an ops struct of inline intrinsic
// wrappers and instantiated once per instruction set, each instantiation in its
// own file compiled with only that file's flags. The ops structs live in anonymous
// namespaces, so every instantiation has internal linkage and the linker can never
// fold a copy built for one instruction set into another's path.
//
// First the eight distinct branch metrics of every step (generators 0 and 3 are
// equal) are worked out, vectorised over blocks of steps, and kept as a small
// record per step; the add-compare-select spreads a step's record over its
// butterflies with one shuffle. Decisions are stored in whatever lane order the
// butterflies have (see decisionBuffer); the traceback's table maps states to
// bits.
//
// One AVX2 chain of steps is bound by its latency, above all by the minimum
// search of each renormalisation, so that kernel runs the forward pass of longer
// frames as two chains side by side: one over the first half of the frame from
// the real start, one over the second half from all metrics 0, started a couple
// of hundred steps early (the 128-bit kernels have too few registers for two
// chains and run one). Survivor paths merge, and the metrics of a chain started
// anywhere become exactly those of the real one once every state's survivor goes
// back to one common state and both have renormalised since. That is checked where the second chain's early start ends:
// if its metrics there equal the first chain's, its decisions from there on are
// the real ones; if not, that part is run again from the first chain's metrics.
// Either way the decisions are those of one chain from the start.
#pragma once

#include <cstdint>
#include <cstring>

#include "decoder_core.h"

namespace viterbi {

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
  // The second chain's early start, a multiple of phases as the start is: long
  // enough that the two chains almost always meet, short against the frame. On
  // the benchmark's channel 260 steps leave about 3 frames in 100 to run that
  // part again, 200 steps about 7; the shorter start pays off below 1000 steps.
  static constexpr unsigned couplingStepsFor(unsigned stepCount) { return stepCount < 1000 ? 200 : 260; }
  static_assert(200 % phases == 0 && 260 % phases == 0, "the early start keeps the layout");
  // Shorter frames run one chain.
  static constexpr unsigned leastTwoChainSteps = 700;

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

  // Transposes the metrics into one record per step. Eight-byte records hold
  // bm[0..7]; sixteen-byte records (for the shuffle-less SSE2 spread) hold the
  // metrics of butterflies 0..15 in lane order, made of four distinct words.
  static inline void storeRecords(const Vec metrics[8], uint8_t* records) {
    if constexpr (recordBytes == 8) {
      Vec pairs[4][2];
      for (unsigned i = 0; i < 4; ++i) {
        pairs[i][0] = Ops::unpacklo8(metrics[2 * i], metrics[2 * i + 1]);
        pairs[i][1] = Ops::unpackhi8(metrics[2 * i], metrics[2 * i + 1]);
      }
      for (unsigned h = 0; h < 2; ++h)
        for (unsigned q = 0; q < 2; ++q) {
          const Vec low = q ? Ops::unpackhi16(pairs[0][h], pairs[1][h]) : Ops::unpacklo16(pairs[0][h], pairs[1][h]);
          const Vec high = q ? Ops::unpackhi16(pairs[2][h], pairs[3][h]) : Ops::unpacklo16(pairs[2][h], pairs[3][h]);
          const unsigned step = 8 * h + 4 * q;
          Ops::storeRecordLanes(records, step, Ops::unpacklo32(low, high));
          Ops::storeRecordLanes(records, step + 2, Ops::unpackhi32(low, high));
        }
    } else {
      // Butterflies 0..15 read the words P Q Q P R S S R (P = code words of lanes 0
      // and 1, Q of 2 and 3, R of 8 and 9, S of 10 and 11).
      constexpr unsigned word[4][2] = {{codeWordOf(0), codeWordOf(1)},
                                       {codeWordOf(2), codeWordOf(3)},
                                       {codeWordOf(8), codeWordOf(9)},
                                       {codeWordOf(10), codeWordOf(11)}};
      static_assert(codeWordOf(4) == word[1][0] && codeWordOf(5) == word[1][1] && codeWordOf(6) == word[0][0] &&
                        codeWordOf(7) == word[0][1] && codeWordOf(12) == word[3][0] &&
                        codeWordOf(13) == word[3][1] && codeWordOf(14) == word[2][0] &&
                        codeWordOf(15) == word[2][1],
                    "lanes 0..15 form the words P Q Q P R S S R");
      Vec words[4][2];
      for (unsigned w = 0; w < 4; ++w) {
        words[w][0] = Ops::unpacklo8(metrics[word[w][0]], metrics[word[w][1]]);
        words[w][1] = Ops::unpackhi8(metrics[word[w][0]], metrics[word[w][1]]);
      }
      constexpr unsigned P = 0, Q = 1, R = 2, S = 3;
      for (unsigned h = 0; h < 2; ++h)
        for (unsigned q = 0; q < 2; ++q) {
          auto words16 = [&](unsigned a, unsigned b) {
            return q ? Ops::unpackhi16(words[a][h], words[b][h]) : Ops::unpacklo16(words[a][h], words[b][h]);
          };
          const Vec pq = words16(P, Q), qp = words16(Q, P), rs = words16(R, S), sr = words16(S, R);
          for (unsigned r = 0; r < 2; ++r) {
            const Vec pqqp = r ? Ops::unpackhi32(pq, qp) : Ops::unpacklo32(pq, qp);
            const Vec rssr = r ? Ops::unpackhi32(rs, sr) : Ops::unpacklo32(rs, sr);
            const unsigned step = 8 * h + 4 * q + 2 * r;
            Ops::storeRecordLanes(records, step, Ops::unpacklo64(pqqp, rssr));
            Ops::storeRecordLanes(records, step + 1, Ops::unpackhi64(pqqp, rssr));
          }
        }
    }
  }

  // Subtracts the least new metric from every one. `least` holds in each lane the
  // least of some of them, together all.
  static inline void renormalise(Vec metrics[vectors], Vec least) {
    const Vec amount = Ops::broadcastMinimum(least);
    for (unsigned v = 0; v < vectors; ++v) metrics[v] = Ops::subs(metrics[v], amount);
  }

  // The add-compare-select of one step over all 64 states, without the
  // renormalisation: the new metrics, the least of them per lane (see below) and
  // the decision word. Group g pairs the predecessors j and j + 32 of its
  // butterflies lane by lane and yields successors 2j and 2j + 1; which butterfly
  // a lane holds depends on the layout of the phase.
  template <unsigned phase>
  __attribute__((always_inline)) static inline void addCompareSelect(const Vec metrics[vectors], const uint8_t* record,
                                                                     const Constants& constants,
                                                                     uint64_t* decisionWord, Vec next[vectors],
                                                                     Vec& least) {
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
      // For a renormalisation: the least new metric of each butterfly. Where the
      // step's latency matters most it comes straight from the old metrics (the
      // least of the four candidates), so the reduction need not wait for them.
      const Vec butterflyLeast = Ops::earlyMinimum ? Ops::adds(Ops::min(low, high), Ops::min(metric, complement))
                                                   : Ops::min(evenBest, oddBest);
      least = g == 0 ? butterflyLeast : Ops::min(least, butterflyLeast);
    }
    const uint32_t evenHalf = Ops::template decisionHalf<phase>(evenDecisions, constants.ops);
    const uint32_t oddHalf = Ops::template decisionHalf<phase>(oddDecisions, constants.ops);
    // The two halves of the word stored apart: the low one first (x86 is little-endian).
    memcpy(reinterpret_cast<uint8_t*>(decisionWord), &evenHalf, 4);
    memcpy(reinterpret_cast<uint8_t*>(decisionWord) + 4, &oddHalf, 4);
  }

  // One whole step.
  template <unsigned phase>
  __attribute__((always_inline)) static inline void step(Vec metrics[vectors], const uint8_t* record,
                                                         const Constants& constants, uint64_t* decisionWord) {
    Vec next[vectors], least;
    addCompareSelect<phase>(metrics, record, constants, decisionWord, next, least);
    if (Ops::firstByte(next[0]) > renormalisationThreshold) renormalise(next, least);
    for (unsigned v = 0; v < vectors; ++v) metrics[v] = next[v];
  }

  // One step of each of two chains. A single test on the larger of the two
  // state-0 metrics tells whether either renormalises, so most pairs of steps
  // take one branch and one transfer to an integer register instead of two.
  template <unsigned phase>
  __attribute__((always_inline)) static inline void stepPair(Vec first[vectors], Vec second[vectors],
                                                             const uint8_t* firstRecord, const uint8_t* secondRecord,
                                                             const Constants& constants, uint64_t* firstDecisions,
                                                             uint64_t* secondDecisions) {
    Vec firstNext[vectors], secondNext[vectors], firstLeast, secondLeast;
    addCompareSelect<phase>(first, firstRecord, constants, firstDecisions, firstNext, firstLeast);
    addCompareSelect<phase>(second, secondRecord, constants, secondDecisions, secondNext, secondLeast);
    if (Ops::firstByte(Ops::max(firstNext[0], secondNext[0])) > renormalisationThreshold) {
      if (Ops::firstByte(firstNext[0]) > renormalisationThreshold) renormalise(firstNext, firstLeast);
      if (Ops::firstByte(secondNext[0]) > renormalisationThreshold) renormalise(secondNext, secondLeast);
    }
    for (unsigned v = 0; v < vectors; ++v) first[v] = firstNext[v], second[v] = secondNext[v];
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

  // Branch-metric records of batch `batch` of `count` steps; a last partial batch
  // comes from a zero-padded copy, so nothing is read past the frame. Returns
  // false when there is no such batch.
  static inline bool batchRecords(const int32_t* softSymbols, unsigned count, unsigned batch, uint8_t* records) {
    const unsigned first = batch * blockSteps;
    if (first >= count) return false;
    Vec branch[8];
    if (first + blockSteps <= count) {
      branchMetrics(softSymbols + 4 * first, branch);
    } else {
      alignas(64) int32_t lastSymbols[4 * blockSteps] = {};
      memcpy(lastSymbols, softSymbols + 4 * first, 16 * (count - first));
      branchMetrics(lastSymbols, branch);
    }
    storeRecords(branch, records + recordBytes * first);
    return true;
  }

  // The forward pass as one chain. The records of the next superblock are worked
  // out while this one's steps run, a batch at a time between groups of steps
  // that do not wait for them, so that the two overlap.
  static void forwardOneChain(const int32_t* softSymbols, unsigned stepCount, const Constants& constants) {
    uint64_t* decisions = decisionBuffer;
    Vec metrics[vectors];
    for (unsigned v = 0; v < vectors; ++v) metrics[v] = Ops::load(initialMetrics.bytes + width * v);
    constexpr unsigned superSteps = blockSteps * phases;
    // Steps per loop pass: a whole cycle of layouts, or four steps, so that the
    // metrics change registers by renaming and not by moves.
    constexpr unsigned unrolledSteps = phases > 1 ? phases : 4;
    static_assert(superSteps % unrolledSteps == 0, "whole passes in a superblock");
    constexpr unsigned batches = superSteps / blockSteps;
    constexpr unsigned stepsPerBatch = superSteps / batches / phases * phases;
    alignas(64) uint8_t records[2][superSteps * recordBytes];
    for (unsigned batch = 0; batchRecords(softSymbols, stepCount < superSteps ? stepCount : superSteps, batch, records[0]);
         ++batch) {
    }
    for (unsigned t = 0, current = 0; t < stepCount; t += superSteps, current ^= 1) {
      const unsigned next = t + superSteps;
      const unsigned nextCount = next >= stepCount ? 0 : stepCount - next < superSteps ? stepCount - next : superSteps;
      uint8_t* nextRecords = records[current ^ 1];
      const uint8_t* stepRecords = records[current];
      const unsigned count = stepCount - t < superSteps ? stepCount - t : superSteps;
      unsigned i = 0, batch = 0;
      if constexpr (batches == 1) batch = batchRecords(softSymbols + 4 * next, nextCount, 0, nextRecords);
      for (; i + unrolledSteps <= count; i += unrolledSteps) {
        if constexpr (batches > 1)
          if (i == batch * stepsPerBatch && batchRecords(softSymbols + 4 * next, nextCount, batch, nextRecords)) ++batch;
        for (unsigned u = 0; u < unrolledSteps; u += phases)
          steps(metrics, stepRecords + recordBytes * (i + u), constants, decisions + t + i + u);
      }
      for (; i + phases <= count; i += phases) steps(metrics, stepRecords + recordBytes * i, constants, decisions + t + i);
      if (i < count) steps(metrics, stepRecords + recordBytes * i, constants, decisions + t + i, count - i);
      while (batchRecords(softSymbols + 4 * next, nextCount, batch, nextRecords)) ++batch;
    }
  }

  // Steps first..first + count - 1 of one chain over recordBuffer; first is a
  // multiple of phases.
  static void runChain(const Vec start[vectors], const Constants& constants, unsigned first, unsigned count) {
    Vec metrics[vectors];
    for (unsigned v = 0; v < vectors; ++v) metrics[v] = start[v];
    const uint8_t* records = recordBuffer;
    uint64_t* decisions = decisionBuffer;
    unsigned i = 0;
    for (; i + phases <= count; i += phases)
      steps(metrics, records + recordBytes * (first + i), constants, decisions + first + i);
    if (i < count) steps(metrics, records + recordBytes * (first + i), constants, decisions + first + i, count - i);
  }

  // One step of each chain per phase: the first chain's records and decisions at
  // `first...`, the second's at `second...` (its steps are a multiple of phases
  // further on, so both have one layout).
  template <unsigned phase = 0>
  __attribute__((always_inline)) static inline void twoChainSteps(Vec first[vectors], Vec second[vectors],
                                                                  const uint8_t* firstRecords,
                                                                  const uint8_t* secondRecords,
                                                                  const Constants& constants,
                                                                  uint64_t* firstDecisions, uint64_t* secondDecisions,
                                                                  unsigned count = phases) {
    if constexpr (phase < phases) {
      if (phase >= count) return;
      stepPair<phase>(first, second, firstRecords + recordBytes * phase, secondRecords + recordBytes * phase, constants,
                      firstDecisions + phase, secondDecisions + phase);
      twoChainSteps<phase + 1>(first, second, firstRecords, secondRecords, constants, firstDecisions, secondDecisions,
                               count);
    }
  }

  // The forward pass as two chains side by side (see the top of this file). The
  // first chain takes steps 0..count - 1, the second offset..stepCount - 1; they
  // meet at step `meet`. The second chain's decisions before `meet` are
  // overwritten by the first's, which come later. The records come in batches
  // a little ahead of each chain: whole batches from step 0 for the first (the
  // last one reaching past `offset` writes the same records the second chain's
  // first ones hold), and from `offset` to the end for the second.
  static void forwardTwoChains(const int32_t* softSymbols, unsigned stepCount, const Constants& constants) {
    static_assert(recordBytes <= maxRecordBytes && blockSteps <= 32, "records fit recordBuffer");
    uint64_t* decisions = decisionBuffer;
    Vec metrics[vectors];
    for (unsigned v = 0; v < vectors; ++v) metrics[v] = Ops::load(initialMetrics.bytes + width * v);
    uint8_t* records = recordBuffer;
    constexpr unsigned offsetUnit = phases * 4;  // whole layout cycles, records 32-byte aligned
    const unsigned couplingSteps = couplingStepsFor(stepCount);
    const unsigned offset = (stepCount - couplingSteps) / 2 / offsetUnit * offsetUnit;
    const unsigned count = stepCount - offset;
    const unsigned meet = offset + couplingSteps;
    unsigned firstReady = 0, secondReady = 0;  // records of steps 0.. and offset.. worked out so far
    auto produceFirst = [&] {
      batchRecords(softSymbols, stepCount, firstReady / blockSteps, records);
      firstReady += blockSteps;
    };
    auto produceSecond = [&] {
      batchRecords(softSymbols + 4 * offset, count, secondReady / blockSteps, records + recordBytes * offset);
      secondReady += blockSteps;
    };
    constexpr unsigned lead = 2 * blockSteps;
    while (firstReady < lead) produceFirst();
    while (secondReady < lead) produceSecond();
    Vec second[vectors], firstAtMeet[vectors], secondAtMeet[vectors];
    for (unsigned v = 0; v < vectors; ++v) second[v] = firstAtMeet[v] = secondAtMeet[v] = Ops::set1(0);
    auto keep = [&](size_t i) {
      if (i == couplingSteps)
        for (unsigned v = 0; v < vectors; ++v) secondAtMeet[v] = second[v];
      if (i == meet)
        for (unsigned v = 0; v < vectors; ++v) firstAtMeet[v] = metrics[v];
    };
    const uint8_t* secondRecords = records + recordBytes * offset;
    uint64_t* secondDecisions = decisions + offset;
    size_t i = 0;
    for (; i + phases <= count; i += phases) {
      keep(i);
      if (i + lead > firstReady && firstReady < offset) produceFirst();
      if (i + lead > secondReady && secondReady < count) produceSecond();
      twoChainSteps(metrics, second, records + recordBytes * i, secondRecords + recordBytes * i, constants,
                    decisions + i, secondDecisions + i);
    }
    keep(i);
    while (secondReady < count) produceSecond();
    if (i < count)
      twoChainSteps(metrics, second, records + recordBytes * i, secondRecords + recordBytes * i, constants,
                    decisions + i, secondDecisions + i, count - i);
    keep(count);
    bool met = true;
    for (unsigned v = 0; v < vectors; ++v) met = met && Ops::equal(firstAtMeet[v], secondAtMeet[v]);
    if (!met) runChain(firstAtMeet, constants, meet, stepCount - meet);
  }

  static int32_t decode(uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits) {
    if (frameBits > maxFrameBits) return 1;
    const unsigned stepCount = frameBits + tailSteps;
    const Constants constants = {Ops::set1(0x3F), Ops::constants()};
    if constexpr (Ops::twoChains) {
      if (stepCount >= leastTwoChainSteps) {
        forwardTwoChains(softSymbols, stepCount, constants);
      } else {
        forwardOneChain(softSymbols, stepCount, constants);
      }
    } else {
      forwardOneChain(softSymbols, stepCount, constants);
    }
    traceBack(frameBits, decisionBuffer, Ops::tracebackTable, outputBits);
    return 0;
  }
};

}  // namespace viterbi
