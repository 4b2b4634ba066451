// The forward pass as several chains of steps side by side, for kernels whose
// single chain is bound by its latency. Chain k runs the part of the frame from
// step k S on (S the stride); chains after the first start from all metrics 0,
// `coupling` steps before the part they stand for. Survivor paths merge, and a
// chain started anywhere has exactly the real metrics once every state's survivor
// goes back to one common state and both have renormalised since. That is checked
// where the chain's early start ends, against the chain before it (exact there by
// then). If they differ, the chain is run again from the exact metrics until it
// meets metrics it kept itself further on, so the decisions are always those of
// one chain from the start.
//
// Each chain renormalises as one chain does, with a branch on its own state-0
// metric (one test on the largest of the chains' state-0 metrics first, taking
// one branch for all chains on most steps, was slower on Zen 5 with two and three
// chains). A branch-free step (the least new metric, found from the old metrics
// and the branch metrics, subtracted where state 0 is above the threshold and 0
// subtracted elsewhere; exact, as the same test on the same step) was tried with
// up to four chains and lost on Zen 5 for both the 128-bit and the AVX2 kernels:
// its dozen more vector operations a step (minimum search, test, select, one
// more subtraction per register) cost more than the mispredictions they save,
// and every step then waits for the search across lanes.
//
// Chain k runs steps k S .. k S + count - 1 (count = stepCount - (K - 1) S); chain
// k - 1 reaches chain k's check at its own step S + coupling <= count. The last
// chain to write a step is the lowest one covering it, which is exact there: past
// its check, or chain 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder_core.h"
#include "trellis_kernel.h"

namespace viterbi {

template <class Ops>
struct ChainPass {
  using Kernel = TrellisKernel<Ops>;
  using Vec = typename Kernel::Vec;
  using Constants = typename Kernel::Constants;
  static constexpr unsigned vectors = Kernel::vectors;
  static constexpr unsigned phases = Kernel::phases;
  static constexpr unsigned recordBytes = Kernel::recordBytes;
  static constexpr unsigned blockSteps = Kernel::blockSteps;
  // Steps per loop pass: a whole cycle of layouts, or four steps, so that the
  // metrics change registers by renaming and not by moves. Chains start a whole
  // number of passes apart.
  static constexpr unsigned unit = phases > 1 ? phases : 4;

  // The records of every step of the longest frame, whole batches, in the
  // workspace's scratch.
  static_assert(Ops::maxChains < 2 || recordBytes * (maxSteps + blockSteps) <= Workspace::scratchBytes,
                "records fit the scratch");

  // Where a chain's metrics are kept after its check, in steps after it: a chain
  // whose check failed is run again from the exact metrics only until it meets its
  // own kept metrics, at the first of these points it had reached the exact ones
  // by. A chain started from zeros has them once its survivors have merged and it
  // renormalises on the same steps as the exact metrics do; on the benchmark's
  // channel half the chains have them 55 steps after their start, 90 in 100 after
  // 170 and 99 in 100 after 325 (1000 starts). A run again goes on to the next
  // point past that step, so the points lie every two passes at first and every
  // five further on: over 400 frames of each benchmark size this ran 11 to 23
  // percent fewer steps again than eight points from 4 to 80 passes did, a kept
  // point costing one store per vector.
  static constexpr unsigned laterPoints = 24;
  static constexpr unsigned laterSteps[laterPoints] = {
      2 * unit,  4 * unit,  6 * unit,  8 * unit,  10 * unit, 12 * unit, 14 * unit, 16 * unit,
      18 * unit, 20 * unit, 25 * unit, 30 * unit, 35 * unit, 40 * unit, 45 * unit, 50 * unit,
      55 * unit, 60 * unit, 65 * unit, 70 * unit, 75 * unit, 80 * unit, 90 * unit, 100 * unit};

  static void copy(Vec to[vectors], const Vec from[vectors]) {
    for (unsigned v = 0; v < vectors; ++v) to[v] = from[v];
  }
  static bool equal(const Vec a[vectors], const Vec b[vectors]) {
    bool same = true;
    for (unsigned v = 0; v < vectors; ++v) same = same && Ops::equal(a[v], b[v]);
    return same;
  }

  // The steps of one pass (or only the first `count` of them) of K chains side by
  // side; chain k's records and decisions lie `stride` steps after chain k - 1's.
  template <unsigned K, unsigned phase = 0>
  __attribute__((always_inline)) static inline void chainSteps(Vec (&metrics)[K][vectors], const uint8_t* records,
                                                               uint64_t* decisions, size_t stride,
                                                               const Constants& constants, unsigned count = unit) {
    if constexpr (phase < unit) {
      if (phase >= count) return;
      for (unsigned k = 0; k < K; ++k)
        Kernel::template step<phase % phases>(metrics[k], records + recordBytes * (phase + k * stride), constants,
                                              decisions + phase + k * stride);
      chainSteps<K, phase + 1>(metrics, records, decisions, stride, constants, count);
    }
  }

  // Steps first..first + count - 1 of one chain from `metrics` (first a multiple
  // of unit); keeps the metrics before
  // step `keepAt` (a multiple of unit in the range, or past it for none) in
  // `kept`. Stops early, returning the step, before the first step stopAt[j] where
  // the metrics equal stopMetrics[j]: from there on the chain is the one that
  // stored them. Returns ranToTheEnd when it met none of them.
  static constexpr unsigned ranToTheEnd = ~0u;
  static unsigned runChain(Vec metrics[vectors], const Constants& constants, const uint8_t* records,
                           uint64_t* decisions, unsigned first, unsigned count, unsigned keepAt, Vec kept[vectors],
                           const unsigned* stopAt, const Vec (*stopMetrics)[vectors], unsigned stops) {
    unsigned i = 0, stop = 0;
    auto stopsHere = [&](unsigned step) {
      if (step == keepAt) copy(kept, metrics);
      for (; stop < stops && stopAt[stop] <= step; ++stop)
        if (stopAt[stop] == step && equal(metrics, stopMetrics[stop])) return true;
      return false;
    };
    for (; i + unit <= count; i += unit) {
      if (stopsHere(first + i)) return first + i;
      for (unsigned u = 0; u < unit; u += phases)
        Kernel::steps(metrics, records + recordBytes * (first + i + u), constants, decisions + first + i + u);
    }
    if (stopsHere(first + i)) return first + i;
    for (; i < count; i += phases)
      Kernel::steps(metrics, records + recordBytes * (first + i), constants, decisions + first + i, count - i);
    return ranToTheEnd;
  }

  // K chains over the frame, the later ones with an early start of `coupling`
  // steps (a multiple of unit). All records are worked out before the chains
  // start: batches slipped in between the chains' steps did not overlap with them
  // on Zen 5 (the chains keep the vector schedulers full) and cost more than the
  // same batches in a loop of their own, as the metrics left the registers around
  // each batch.
  template <unsigned K>
  static void forwardChains(Workspace& workspace, const int32_t* softSymbols, unsigned stepCount,
                            const Constants& constants, unsigned coupling) {
    uint64_t* decisions = workspace.decisions;
    uint8_t* records = workspace.scratch;
    const unsigned stride = (stepCount - coupling) / K / unit * unit;
    const unsigned count = stepCount - (K - 1) * stride;
    const unsigned meet = stride + coupling;  // where chain k - 1 stands at chain k's check
    Vec metrics[K][vectors], atCheck[K][vectors], atMeet[K][vectors], atLater[K][laterPoints][vectors];
    // Only the later points kept (`later` below) are ever read.
    for (unsigned k = 0; k < K; ++k)
      for (unsigned v = 0; v < vectors; ++v) metrics[k][v] = atCheck[k][v] = atMeet[k][v] = Ops::set1(0);
    Kernel::startMetrics(metrics[0]);
    unsigned later = 0;  // the later points kept so far
    auto keep = [&](unsigned i) {
      if (i == coupling)
        for (unsigned k = 0; k < K; ++k) copy(atCheck[k], metrics[k]);
      if (i == meet)
        for (unsigned k = 0; k < K; ++k) copy(atMeet[k], metrics[k]);
      if (later < laterPoints && i == coupling + laterSteps[later]) {
        for (unsigned k = 0; k < K; ++k) copy(atLater[k][later], metrics[k]);
        ++later;
      }
    };
    Kernel::allRecords(softSymbols, stepCount, records);
    unsigned i = 0;
    for (; i + unit <= count; i += unit) {
      keep(i);
      chainSteps<K>(metrics, records + recordBytes * i, decisions + i, stride, constants);
    }
    keep(i);
    chainSteps<K>(metrics, records + recordBytes * i, decisions + i, stride, constants, count - i);
    Vec exact[vectors];
    copy(exact, atMeet[0]);
    for (unsigned k = 1; k < K; ++k) {
      if (equal(atCheck[k], exact)) {
        copy(exact, atMeet[k]);
      } else {
        const unsigned first = k * stride + coupling, meetStep = k * stride + meet;
        unsigned stopAt[laterPoints];
        for (unsigned j = 0; j < later; ++j) stopAt[j] = first + laterSteps[j];
        Vec rerun[vectors], atMeetStep[vectors];
        copy(rerun, exact);
        copy(atMeetStep, exact);
        const unsigned met = runChain(rerun, constants, records, decisions, first, count - coupling, meetStep,
                                      atMeetStep, stopAt, atLater[k], later);
        // Met at or before chain k's meeting point: what chain k kept there is
        // exact; else the run again passed it (meet <= count) and kept it.
        if (met != ranToTheEnd && met <= meetStep) {
          copy(exact, atMeet[k]);
        } else {
          copy(exact, atMeetStep);
        }
      }
    }
  }

  // The forward pass of one frame: as many chains as its length pays for
  // (Ops::chainsFor).
  static void forward(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols) {
    const Constants constants = Kernel::makeConstants();
    const unsigned coupling = Ops::couplingFor(stepCount) / unit * unit;  // checks fall between passes
    switch (Ops::chainsFor(stepCount)) {
      case 4:
        if constexpr (Ops::maxChains >= 4) {
          forwardChains<4>(workspace, softSymbols, stepCount, constants, coupling);
          break;
        }
        [[fallthrough]];
      case 3:
        if constexpr (Ops::maxChains >= 3) {
          forwardChains<3>(workspace, softSymbols, stepCount, constants, coupling);
          break;
        }
        [[fallthrough]];
      case 2:
        if constexpr (Ops::maxChains >= 2) {
          forwardChains<2>(workspace, softSymbols, stepCount, constants, coupling);
          break;
        }
        [[fallthrough]];
      default:
        Kernel::forwardOneChain(workspace.decisions, softSymbols, stepCount, constants);
    }
  }
};

}  // namespace viterbi
