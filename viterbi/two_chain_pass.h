// The forward pass as two chains side by side, for the kernel whose single chain
// of steps is bound by its latency, above all by the minimum search of each
// renormalisation (AVX2; the 128-bit kernels have too few registers for two chains
// and run one): one chain over the first half of the frame from the real start,
// one over the second half from all metrics 0, started a couple of hundred steps
// early. Survivor paths merge, and the metrics of a chain started anywhere become
// exactly those of the real one once every state's survivor goes back to one
// common state and both have renormalised since. That is checked where the
// second chain's early start ends: if its metrics there equal the first chain's,
// its decisions from there on are the real ones; if not, that part is run again
// from the first chain's metrics. Either way the decisions are those of one chain
// from the start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder_core.h"
#include "trellis_kernel.h"

namespace viterbi {

template <class Ops>
struct TwoChainPass {
  using Kernel = TrellisKernel<Ops>;
  using Vec = typename Kernel::Vec;
  using Constants = typename Kernel::Constants;
  static constexpr unsigned vectors = Kernel::vectors;
  static constexpr unsigned phases = Kernel::phases;
  static constexpr unsigned recordBytes = Kernel::recordBytes;
  static constexpr unsigned blockSteps = Kernel::blockSteps;

  // The records of every step of the longest frame, whole batches, in the
  // workspace's scratch.
  static_assert(recordBytes * (maxSteps + blockSteps) <= Workspace::scratchBytes, "records fit the scratch");

  // The second chain's early start, a multiple of phases as the start is: long
  // enough that the two chains almost always meet, short against the frame. On
  // the benchmark's channel 260 steps leave about 3 frames in 100 to run that
  // part again, 200 steps about 7; the shorter start pays off below 1000 steps.
  static constexpr unsigned couplingStepsFor(unsigned stepCount) { return stepCount < 1000 ? 200 : 260; }
  static_assert(200 % phases == 0 && 260 % phases == 0, "the early start keeps the layout");
  // Shorter frames run one chain.
  static constexpr unsigned leastSteps = 700;

  // One step of each of two chains. A single test on the larger of the two
  // state-0 metrics tells whether either renormalises, so most pairs of steps
  // take one branch and one transfer to an integer register instead of two.
  template <unsigned phase>
  __attribute__((always_inline)) static inline void stepPair(Vec first[vectors], Vec second[vectors],
                                                             const uint8_t* firstRecord, const uint8_t* secondRecord,
                                                             const Constants& constants, uint64_t* firstDecisions,
                                                             uint64_t* secondDecisions) {
    Vec firstNext[vectors], secondNext[vectors], firstLeast, secondLeast;
    Kernel::template addCompareSelect<phase>(first, firstRecord, constants, firstDecisions, firstNext, firstLeast);
    Kernel::template addCompareSelect<phase>(second, secondRecord, constants, secondDecisions, secondNext, secondLeast);
    if (Ops::firstByte(Ops::max(firstNext[0], secondNext[0])) > renormalisationThreshold) {
      if (Ops::firstByte(firstNext[0]) > renormalisationThreshold) Kernel::renormalise(firstNext, firstLeast);
      if (Ops::firstByte(secondNext[0]) > renormalisationThreshold) Kernel::renormalise(secondNext, secondLeast);
    }
    for (unsigned v = 0; v < vectors; ++v) first[v] = firstNext[v], second[v] = secondNext[v];
  }

  // Steps first..first + count - 1 of one chain over the records; first is a
  // multiple of phases.
  static void runChain(const Vec start[vectors], const Constants& constants, const uint8_t* records,
                       uint64_t* decisions, unsigned first, unsigned count) {
    Vec metrics[vectors];
    for (unsigned v = 0; v < vectors; ++v) metrics[v] = start[v];
    unsigned i = 0;
    for (; i + phases <= count; i += phases)
      Kernel::steps(metrics, records + recordBytes * (first + i), constants, decisions + first + i);
    if (i < count)
      Kernel::steps(metrics, records + recordBytes * (first + i), constants, decisions + first + i, count - i);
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

  // The first chain takes steps 0..count - 1, the second offset..stepCount - 1;
  // they meet at step `meet`. The second chain's decisions before `meet` are
  // overwritten by the first's, which come later. The records come in batches a
  // little ahead of each chain: whole batches from step 0 for the first (the last
  // one reaching past `offset` writes the same records the second chain's first
  // ones hold), and from `offset` to the end for the second.
  static void forward(Workspace& workspace, const int32_t* softSymbols, unsigned stepCount,
                      const Constants& constants) {
    uint64_t* decisions = workspace.decisions;
    uint8_t* records = workspace.scratch;
    Vec metrics[vectors];
    Kernel::startMetrics(metrics);
    constexpr unsigned offsetUnit = phases * 4;  // whole layout cycles, records 32-byte aligned
    const unsigned couplingSteps = couplingStepsFor(stepCount);
    const unsigned offset = (stepCount - couplingSteps) / 2 / offsetUnit * offsetUnit;
    const unsigned count = stepCount - offset;
    const unsigned meet = offset + couplingSteps;
    unsigned firstReady = 0, secondReady = 0;  // records of steps 0.. and offset.. worked out so far
    auto produceFirst = [&] {
      Kernel::batchRecords(softSymbols, 0, stepCount, firstReady / blockSteps, records);
      firstReady += blockSteps;
    };
    auto produceSecond = [&] {
      Kernel::batchRecords(softSymbols, offset, count, secondReady / blockSteps, records + recordBytes * offset);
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
    if (!met) runChain(firstAtMeet, constants, records, decisions, meet, stepCount - meet);
  }

  // One frame: two chains from leastSteps steps on, one below.
  static int32_t decode(Workspace& workspace, uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits) {
    if (frameBits > maxFrameBits) return 1;
    const unsigned stepCount = frameBits + tailSteps;
    const Constants constants = Kernel::makeConstants();
    if (stepCount >= leastSteps) {
      forward(workspace, softSymbols, stepCount, constants);
    } else {
      Kernel::forwardOneChain(workspace.decisions, softSymbols, stepCount, constants);
    }
    traceBack(frameBits, workspace.decisions, Ops::tracebackTable, outputBits);
    return 0;
  }
};

}  // namespace viterbi
