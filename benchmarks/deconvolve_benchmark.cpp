// Time of the reference deconvolve at the benchmark's four frame sizes, in
// nanoseconds per decoded bit, with and without the clamp of the soft symbols.
#include <benchmark/benchmark.h>

#include "frame_timing.h"
#include "decoder/library_state.h"
#include "decoder/viterbi_decoder.h"

namespace {

void decodeFrames(benchmark::State& state, FrameDecodeFunction decode) {
  static const bool attached = vesk::attachLibrary(vesk::systemPageAllocator);
  if (!attached) {
    state.SkipWithError("library tables could not be allocated");
    return;
  }
  timeFrameDecoding(state, decode);
}

void BM_Deconvolve(benchmark::State& state) { decodeFrames(state, vesk::decodeFrame); }
void BM_DeconvolveWithoutClamp(benchmark::State& state) { decodeFrames(state, vesk::decodeFrameUnclamped); }

BENCHMARK(BM_Deconvolve)->Arg(768)->Arg(1536)->Arg(2304)->Arg(3072);
BENCHMARK(BM_DeconvolveWithoutClamp)->Arg(768)->Arg(1536)->Arg(2304)->Arg(3072);

}  // namespace

BENCHMARK_MAIN();
