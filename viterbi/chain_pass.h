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
// metric. A branch-free renormalisation costs a search across lanes and a select
// every step, more than the mispredicted branches it saves (docs/performance.md
// has what was tried).
//
// Chain k runs steps k S .. k S + count - 1 (count = stepCount - (K - 1) S); chain
// k - 1 reaches chain k's check at its own step S + coupling <= count. The last
// chain to write a step is the lowest one covering it, which is exact there: past
// its check, or chain 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chain_testing.h"
#include "decoder_core.h"
#include "viterbi/isa.h"

namespace viterbi {
namespace VITERBI_ISA_NS {

// The step-kernel interface: what ChainPass<Kernel> needs of a kernel. Every
// kernel's forward pass runs on this one driver; a kernel keeps its own register
// layout of the path metrics, records and decision words.
//
//   using Vec;                              one register of path metrics
//   static constexpr unsigned vectors;      registers holding the 64 metrics
//   static constexpr unsigned phases;       layouts of the metrics repeat with this period
//   static constexpr unsigned unit;         steps of one loop pass, a multiple of phases:
//                                           chains start, are checked and keep their
//                                           metrics only at multiples of it
//   static constexpr unsigned recordBytes;  branch-metric record of one step
//   static constexpr unsigned blockSteps;   records are made in blocks of this many steps
//   struct Constants;  static Constants makeConstants();
//   template <unsigned phase> static void step(Vec metrics[vectors], const uint8_t* record,
//                                              const Constants&, uint64_t* decisionWord);
//       one step (phase = the step's index mod phases): new metrics in place,
//       renormalised as the reference does, and the step's decision word
//   static void allRecords(const int32_t* softSymbols, unsigned stepCount, uint8_t* records);
//       the records of steps 0..stepCount - 1, whole blocks, nothing read past the frame
//       (recordsInBlocks, decoder_core.h)
//   static void startMetrics(Vec metrics[vectors]);   state 0 at 0, the others at 63
//   static Vec zero();                                 all metrics 0
//   static bool equal(Vec a, Vec b);
//   static constexpr unsigned maxChains;               1 to 4
//   static constexpr unsigned chainsFor(unsigned stepCount);
//   static constexpr unsigned couplingPassesFor(unsigned stepCount);
//       the later chains' early start, in passes of `unit` steps
//   static bool sameUpToAConstant(const Vec a[vectors], const Vec b[vectors]);
//       optional, for kernels whose metrics are never saturated or renormalised
//       and whose decisions depend only on differences of metrics: two sets of
//       metrics that differ by one constant everywhere give the same decisions
//       from there on, so the checks compare them so (else: equal throughout)
//   static constexpr bool ownsOneChain;
//   static void forwardOneChain(uint64_t* decisions, const int32_t* softSymbols, unsigned stepCount,
//                               const Constants&);
//       only with ownsOneChain: a single chain of its own (for instance with the
//       records made while the steps run); else the driver runs one chain itself
//
// Every point where a chain's metrics are compared or kept (its early start, its
// meeting point, the later points below) is a whole number of passes from the
// chain's start, so the loop that runs the chains in passes reaches each. A check
// still compares only metrics that were kept (their flags below): a point not
// kept makes the chain run again, or the frame, and is never taken for a match.
//
// The tests force every outcome of the checks through chain_testing.h on a second
// copy of each kernel on this driver: a kernel file listed in viterbi_kernel_files
// (viterbi/CMakeLists.txt) that defines its forward pass as
// VITERBI_KERNEL_NAME(name), as its row in variant_table.cpp names it, is compiled
// again with the hook, and the decoder suite runs that copy through each outcome.
// What a kernel that runs every frame as one chain of the driver's takes over:
// one chain, no early start.
struct OneChain {
  static constexpr unsigned maxChains = 1;
  static constexpr unsigned chainsFor(unsigned) { return 1; }
  static constexpr unsigned couplingPassesFor(unsigned) { return 0; }
  static constexpr bool ownsOneChain = false;
};

template <class Kernel>
struct ChainPass {
  using Vec = typename Kernel::Vec;
  using Constants = typename Kernel::Constants;
  static constexpr unsigned vectors = Kernel::vectors;
  static constexpr unsigned phases = Kernel::phases;
  static constexpr unsigned unit = Kernel::unit;
  static constexpr unsigned recordBytes = Kernel::recordBytes;
  static_assert(unit % phases == 0, "a pass is whole cycles of layouts");
  static_assert(Kernel::maxChains >= 1 && Kernel::maxChains <= 4, "one to four chains");

  // The records of every step of the frame, whole blocks, in the workspace's
  // scratch.
  static_assert(Kernel::maxChains < 2 || recordsFitScratch(recordBytes, Kernel::blockSteps), "records fit the scratch");

  // Where a chain's metrics are kept after its check, in steps after it: a chain
  // whose check failed is run again from the exact metrics only until it meets its
  // own kept metrics, at the first of these points it had reached the exact ones
  // by. A chain started from zeros has them once its survivors have merged and it
  // renormalises on the same steps as the exact metrics do, which most chains do
  // soon after their start and a few only much later. A run again goes on to the
  // next point past that step, so the points lie close together at first (every
  // two passes) and further apart later (every five): few steps are run twice,
  // and a kept point costs one store per vector.
  static constexpr unsigned laterPoints = 24;
  static constexpr unsigned laterSteps[laterPoints] = {
      2 * unit,  4 * unit,  6 * unit,  8 * unit,  10 * unit, 12 * unit, 14 * unit, 16 * unit,
      18 * unit, 20 * unit, 25 * unit, 30 * unit, 35 * unit, 40 * unit, 45 * unit, 50 * unit,
      55 * unit, 60 * unit, 65 * unit, 70 * unit, 75 * unit, 80 * unit, 90 * unit, 100 * unit};
  static constexpr bool laterPointsFitTheUnit() {
    for (unsigned j = 0; j < laterPoints; ++j)
      if (laterSteps[j] % unit != 0 || (j > 0 && laterSteps[j] <= laterSteps[j - 1])) return false;
    return true;
  }
  static_assert(laterPointsFitTheUnit(), "every later point a whole number of passes, in order");

  static void copy(Vec to[vectors], const Vec from[vectors]) {
    for (unsigned v = 0; v < vectors; ++v) to[v] = from[v];
  }
  template <class K, class = void>
  struct ComparesUpToAConstant {
    static constexpr bool value = false;
  };
  template <class K>
  struct ComparesUpToAConstant<K, decltype(void(&K::sameUpToAConstant))> {
    static constexpr bool value = true;
  };
  static bool equal(const Vec a[vectors], const Vec b[vectors]) {
    if constexpr (ComparesUpToAConstant<Kernel>::value) return Kernel::sameUpToAConstant(a, b);
    bool same = true;
    for (unsigned v = 0; v < vectors; ++v) same = same && Kernel::equal(a[v], b[v]);
    return same;
  }

  // The testing hook (chain_testing.h); in a shipped build nothing is forced.
#ifdef VITERBI_CHAIN_TESTING
  static bool forced(ChainForcing forcing) { return chainTesting.forcing == forcing; }
  static void happened(ChainOutcome outcome) { ++chainTesting.outcomes[static_cast<unsigned>(outcome)]; }
  static void ranChains(unsigned chains) {
    if (chains > chainTesting.mostChains) chainTesting.mostChains = chains;
  }
#else
  static constexpr bool forced(ChainForcing) { return false; }
  static void happened(ChainOutcome) {}
  static void ranChains(unsigned) {}
#endif
  static bool checksForcedToFail() {
    return forced(ChainForcing::rerunEveryChain) || forced(ChainForcing::rerunWithoutStops) ||
           forced(ChainForcing::rerunStopsAfterMeet) || forced(ChainForcing::laterNotKept) ||
           forced(ChainForcing::rerunMeetNotKept);
  }
  static bool stopsForcedOff() {
    return forced(ChainForcing::rerunWithoutStops) || forced(ChainForcing::rerunMeetNotKept);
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
  // of unit); keeps the metrics before step `keepAt` (a multiple of unit in the
  // range, or past it for none) in `kept` and says so in `keptThere`. Stops early,
  // returning the step, before the first step stopAt[j] where the metrics equal
  // stopMetrics[j]: from there on the chain is the one that stored them. Returns
  // ranToTheEnd when it met none of them.
  static constexpr unsigned ranToTheEnd = ~0u;
  static unsigned runChain(Vec metrics[vectors], const Constants& constants, const uint8_t* records,
                           uint64_t* decisions, unsigned first, unsigned count, unsigned keepAt, Vec kept[vectors],
                           bool& keptThere, const unsigned* stopAt, const Vec (*stopMetrics)[vectors],
                           unsigned stops) {
    Vec chain[1][vectors];
    copy(chain[0], metrics);
    unsigned i = 0, stop = 0;
    auto stopsHere = [&](unsigned step) {
      if (step == keepAt && !forced(ChainForcing::rerunMeetNotKept)) {
        copy(kept, chain[0]);
        keptThere = true;
      }
      for (; stop < stops && stopAt[stop] <= step; ++stop)
        if (stopAt[stop] == step && equal(chain[0], stopMetrics[stop])) return true;
      return false;
    };
    for (; i + unit <= count; i += unit) {
      if (stopsHere(first + i)) return first + i;
      chainSteps<1>(chain, records + recordBytes * (first + i), decisions + first + i, 0, constants);
    }
    if (stopsHere(first + i)) return first + i;
    chainSteps<1>(chain, records + recordBytes * (first + i), decisions + first + i, 0, constants, count - i);
    copy(metrics, chain[0]);
    return ranToTheEnd;
  }

  // The whole frame as one chain over records already made.
  static void oneChain(uint64_t* decisions, const uint8_t* records, unsigned stepCount, const Constants& constants) {
    Vec metrics[vectors], unused[vectors];
    Kernel::startMetrics(metrics);
    bool unusedKept = false;
    runChain(metrics, constants, records, decisions, 0, stepCount, ranToTheEnd, unused, unusedKept, nullptr, nullptr,
             0);
  }

  // K chains over the frame, the later ones with an early start of `coupling`
  // steps (a multiple of unit). All records are worked out before the chains
  // start: the chains keep the vector units full, so batches slipped in between
  // their steps would not overlap with them, and would push the metrics out of
  // the registers around each batch.
  template <unsigned K>
  static void forwardChains(Workspace& workspace, const int32_t* softSymbols, unsigned stepCount,
                            const Constants& constants, unsigned coupling) {
    ranChains(K);
    uint64_t* decisions = workspace.decisions;
    uint8_t* records = workspace.scratch;
    const unsigned stride = (stepCount - coupling) / K / unit * unit;
    const unsigned count = stepCount - (K - 1) * stride;
    const unsigned meet = stride + coupling;  // where chain k - 1 stands at chain k's check
    Vec metrics[K][vectors], atCheck[K][vectors], atMeet[K][vectors], atLater[K][laterPoints][vectors];
    for (unsigned k = 0; k < K; ++k)
      for (unsigned v = 0; v < vectors; ++v) metrics[k][v] = Kernel::zero();
    Kernel::startMetrics(metrics[0]);
    bool checkKept = false, meetKept = false;
    unsigned later = 0;  // the later points kept so far
    auto keep = [&](unsigned i) {
      if (i == coupling && !forced(ChainForcing::checkNotKept)) {
        for (unsigned k = 0; k < K; ++k) copy(atCheck[k], metrics[k]);
        checkKept = true;
      }
      if (i == meet && !forced(ChainForcing::meetNotKept)) {
        for (unsigned k = 0; k < K; ++k) copy(atMeet[k], metrics[k]);
        meetKept = true;
      }
      if (later < laterPoints && i == coupling + laterSteps[later] && !forced(ChainForcing::laterNotKept)) {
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
    // Chain 0 is exact throughout; `exact` holds the exact metrics at chain k's
    // check, known only when they were kept.
    Vec exact[vectors];
    bool exactKept = meetKept;
    if (exactKept) copy(exact, atMeet[0]);
    for (unsigned k = 1; k < K; ++k) {
      if (!exactKept) {
        happened(ChainOutcome::wholeFrameAgain);
        oneChain(decisions, records, stepCount, constants);
        return;
      }
      if (checkKept && !checksForcedToFail() && equal(atCheck[k], exact)) {
        happened(ChainOutcome::accepted);
        copy(exact, atMeet[k]);
        exactKept = meetKept;
        continue;
      }
      const unsigned first = k * stride + coupling, meetStep = k * stride + meet;
      unsigned stopAt[laterPoints], stops = 0, firstStop = 0;
      if (!stopsForcedOff())
        for (unsigned j = 0; j < later; ++j) {
          if (forced(ChainForcing::rerunStopsAfterMeet) && first + laterSteps[j] <= meetStep) {
            firstStop = j + 1;
            continue;
          }
          stopAt[stops++] = first + laterSteps[j];
        }
      Vec rerun[vectors], atMeetStep[vectors];
      copy(rerun, exact);
      bool meetStepKept = false;
      const unsigned met = runChain(rerun, constants, records, decisions, first, count - coupling, meetStep,
                                    atMeetStep, meetStepKept, stopAt, atLater[k] + firstStop, stops);
      // Met at or before chain k's meeting point: what chain k kept there is
      // exact; else the run again passed it (meet <= count) and kept it.
      if (met != ranToTheEnd && met <= meetStep) {
        happened(ChainOutcome::metBeforeMeet);
        copy(exact, atMeet[k]);
        exactKept = meetKept;
      } else {
        happened(met == ranToTheEnd ? ChainOutcome::ranToTheEnd : ChainOutcome::metAfterMeet);
        copy(exact, atMeetStep);
        exactKept = meetStepKept;
      }
    }
  }

  // The forward pass of one frame: as many chains as its length pays for
  // (Kernel::chainsFor).
  static void forward(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols) {
    const Constants constants = Kernel::makeConstants();
    const unsigned coupling = Kernel::couplingPassesFor(stepCount) * unit;
    switch (Kernel::chainsFor(stepCount)) {
      case 4:
        if constexpr (Kernel::maxChains >= 4) {
          forwardChains<4>(workspace, softSymbols, stepCount, constants, coupling);
          break;
        }
        [[fallthrough]];
      case 3:
        if constexpr (Kernel::maxChains >= 3) {
          forwardChains<3>(workspace, softSymbols, stepCount, constants, coupling);
          break;
        }
        [[fallthrough]];
      case 2:
        if constexpr (Kernel::maxChains >= 2) {
          forwardChains<2>(workspace, softSymbols, stepCount, constants, coupling);
          break;
        }
        [[fallthrough]];
      default:
        if constexpr (Kernel::ownsOneChain) {
          Kernel::forwardOneChain(workspace.decisions, softSymbols, stepCount, constants);
        } else {
          Kernel::allRecords(softSymbols, stepCount, workspace.scratch);
          oneChain(workspace.decisions, workspace.scratch, stepCount, constants);
        }
    }
  }
};

}  // namespace VITERBI_ISA_NS
}  // namespace viterbi
