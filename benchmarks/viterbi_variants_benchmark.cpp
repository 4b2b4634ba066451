// Time of every variant of our library under test and of the reference decoder at
// the benchmark's four frame sizes, in nanoseconds per decoded bit, on the
// benchmark's channel (noise of 32 soft units). Variants the processor cannot run
// are reported as skipped.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "cpu_caps.h"
#include "library_state.h"
#include "test_frames.h"
#include "variants.h"
#include "viterbi_decoder.h"

namespace {

using DecodeFunction = int32_t (*)(uint32_t, const int32_t*, uint8_t*);

void decodeFrames(benchmark::State& state, DecodeFunction decode) {
  const unsigned frameBits = static_cast<unsigned>(state.range(0));
  std::mt19937 rng(1);
  const std::vector<int32_t> symbols = model::noisyFrame(frameBits, 32.0, rng).symbols;
  std::vector<uint8_t> output((frameBits + 7) / 8);
  for (auto _ : state) {
    decode(frameBits, symbols.data(), output.data());
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns/bit"] = benchmark::Counter(static_cast<double>(frameBits) * state.iterations(),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void reference(benchmark::State& state) {
  static const bool attached = vesk::attachLibrary(vesk::systemPageAllocator);
  if (!attached) {
    state.SkipWithError("reference tables could not be allocated");
    return;
  }
  decodeFrames(state, vesk::decodeFrame);
}

void variant(benchmark::State& state, const viterbi::Variant* v) {
  if ((v->requiredCaps & ~viterbi::processorFeatures()) != 0) {
    state.SkipWithError("the processor cannot run this variant");
    return;
  }
  decodeFrames(state, v->decode);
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
