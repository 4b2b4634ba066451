// Time of the reference deconvolve at the benchmark's four frame sizes, in
// nanoseconds per decoded bit, with and without the clamp of the soft symbols.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "library_state.h"
#include "test_frames.h"
#include "viterbi_decoder.h"

namespace {

using DecodeFunction = int32_t (*)(uint32_t, const int32_t*, uint8_t*);

void decodeFrames(benchmark::State& state, DecodeFunction decode) {
  static const bool attached = vesk::attachLibrary(vesk::systemPageAllocator);
  if (!attached) {
    state.SkipWithError("library tables could not be allocated");
    return;
  }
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

void BM_Deconvolve(benchmark::State& state) { decodeFrames(state, vesk::decodeFrame); }
void BM_DeconvolveWithoutClamp(benchmark::State& state) { decodeFrames(state, vesk::decodeFrameUnclamped); }

BENCHMARK(BM_Deconvolve)->Arg(768)->Arg(1536)->Arg(2304)->Arg(3072);
BENCHMARK(BM_DeconvolveWithoutClamp)->Arg(768)->Arg(1536)->Arg(2304)->Arg(3072);

}  // namespace

BENCHMARK_MAIN();
