// A hook of the test build only: forces each way the chain checks of the forward
// pass (chain_pass.h) can turn out, so that the tests reach them all on any frame,
// and counts which happened. Only kernels compiled with VITERBI_CHAIN_TESTING (a
// second copy of them, in a test library) read it; the shipped library has none.
#pragma once

namespace viterbi {

enum class ChainForcing : unsigned {
  none,
  rerunEveryChain,      // every check fails: each later chain runs again, meeting its kept points as it may
  rerunWithoutStops,    // every check fails and no kept point is offered: each run again goes to the end
  rerunStopsAfterMeet,  // every check fails and only kept points past the next meeting point are offered
  checkNotKept,         // the metrics at the checks are not kept
  meetNotKept,          // the metrics at the meeting points are not kept
  laterNotKept,         // every check fails and no later point is kept
  rerunMeetNotKept,     // every check fails, no kept point is offered, and a run again does not keep
                        // the metrics at the next meeting point
  count,
};

enum class ChainOutcome : unsigned {
  accepted,         // a check met the exact metrics
  metBeforeMeet,    // a run again met its kept metrics at or before the next meeting point
  metAfterMeet,     // ... after it
  ranToTheEnd,      // ... never
  wholeFrameAgain,  // exact metrics were not kept: the frame ran again as one chain
  count,
};

struct ChainTesting {
  ChainForcing forcing;
  unsigned outcomes[static_cast<unsigned>(ChainOutcome::count)];
  unsigned mostChains;  // the most chains a frame ran on
};

// One per process; the tests that use it run on one thread.
extern ChainTesting chainTesting;

}  // namespace viterbi
