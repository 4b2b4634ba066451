// Times one decoder on a noisy frame of state.range(0) bits and reports
// nanoseconds per decoded bit.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tests/model/test_frames.h"

using FrameDecodeFunction = int32_t (*)(uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits);

// The frame every timing decodes: the benchmark's channel, noise of 32 soft units.
inline std::vector<int32_t> timingFrame(unsigned frameBits) {
  std::mt19937 rng(1);
  return model::noisyFrame(frameBits, 32.0, rng).symbols;
}

// `decode` is anything callable as decode(frameBits, softSymbols, outputBits).
template <class Decode>
void timeFrameDecoding(benchmark::State& state, Decode decode) {
  const unsigned frameBits = static_cast<unsigned>(state.range(0));
  const std::vector<int32_t> symbols = timingFrame(frameBits);
  std::vector<uint8_t> output((frameBits + 7) / 8);
  for (auto _ : state) {
    decode(frameBits, symbols.data(), output.data());
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns/bit"] = benchmark::Counter(static_cast<double>(frameBits) * state.iterations(),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
