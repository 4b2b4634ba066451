// Time of every variant of our library under test and of the reference decoder at
// the benchmark's four frame sizes, in nanoseconds per decoded bit, on the
// benchmark's channel (noise of 32 soft units). Variants the processor cannot run
// are reported as skipped.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "viterbi/cpu_caps.h"
#include "decoder/library_state.h"
#include "frame_timing.h"
#include "viterbi/variants.h"
#include "decoder/viterbi_decoder.h"

namespace {

void reference(benchmark::State& state) {
  static const bool attached = vesk::attachLibrary(vesk::systemPageAllocator);
  if (!attached) {
    state.SkipWithError("reference tables could not be allocated");
    return;
  }
  timeFrameDecoding(state, vesk::decodeFrame);
}

void variant(benchmark::State& state, const viterbi::Variant* v) {
  if ((v->requiredCaps & ~viterbi::processorFeatures()) != 0) {
    state.SkipWithError("the processor cannot run this variant");
    return;
  }
  static viterbi::Workspace workspace;
  timeFrameDecoding(state, [v](uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits) {
    return v->decode(workspace, frameBits, softSymbols, outputBits);
  });
}

int registerAll() {
  benchmark::RegisterBenchmark("reference", reference)->Arg(768)->Arg(1536)->Arg(2304)->Arg(3072);
  for (unsigned i = 0; i < viterbi::variantCount; ++i) {
    const viterbi::Variant* v = &viterbi::variants[i];
    benchmark::RegisterBenchmark(v->name, variant, v)->Arg(768)->Arg(1536)->Arg(2304)->Arg(3072);
  }
  return 0;
}
const int registered = registerAll();

}  // namespace

BENCHMARK_MAIN();
