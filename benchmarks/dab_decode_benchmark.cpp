// Time of the shipped library's dabDecode beside its deconvolvePrecise on the
// same frames, in nanoseconds per decoded bit, for a few profiles: what the DAB
// half (depuncturing, the channel's bit errors, energy dispersal) adds to the
// decoder it runs.
//
// Every turn makes a fresh frame of the profile through the tests' transmitter
// with noise, depunctures it for deconvolvePrecise outside the timed calls, then
// times one call of each, taking turns at going first (as viterbi_variants_benchmark's
// fresh_frames rows do). x_precise is dabDecode's total time over
// deconvolvePrecise's: 1.10 means the DAB half costs a tenth of the decoder. A
// frame beyond deconvolvePrecise's 9216 bits (eep-4B-855) times dabDecode alone.
// Untimed calls before the timed ones let the thread's workspace grow to the frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "tests/dab/dab_transmitter.h"
#include "viterbi.h"
#include "viterbi_dab.h"

namespace {

struct Profile {
  const char* name;
  ViterbiDabProfile profile;
};

std::vector<Profile> profiles() {
  std::vector<Profile> list(5);
  list[0].name = "fic-1";
  dabProfileFic(1, &list[0].profile);
  list[1].name = "eep-3A-48";
  dabProfileEep('A', 3, 48, &list[1].profile);
  list[2].name = "uep-35";
  dabProfileUep(35, &list[2].profile);
  list[3].name = "eep-2A-288";
  dabProfileEep('A', 2, 288, &list[3].profile);
  list[4].name = "eep-4B-855";
  dabProfileEep('B', 4, 855, &list[4].profile);
  return list;
}

template <class Call>
double secondsOf(Call call) {
  const auto start = std::chrono::steady_clock::now();
  call();
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void freshFrames(benchmark::State& state, ViterbiDabProfile profile, bool countErrors) {
  std::mt19937 rng(2);
  const uint32_t symbolCount = 4 * (profile.frameBits + 6);
  std::vector<int32_t> symbols(symbolCount);
  std::vector<uint8_t> output(profile.frameBits / 8);
  uint32_t errors = 0;
  double dabSeconds = 0, preciseSeconds = 0;
  bool dabFirst = true;
  const bool alongside = profile.frameBits <= VITERBI_MAX_FRAME_BITS;
  // Untimed calls first: the thread's workspace grows to the frame, and the
  // processor's clock settles before the first row is timed.
  {
    const std::vector<int32_t> warmUp(profile.transmittedBits, 127), warmSymbols(symbolCount, 127);
    for (int n = 0; n < 200; ++n) {
      dabDecode(&profile, warmUp.data(), profile.transmittedBits, output.data(), nullptr);
      if (alongside)
        deconvolvePrecise(profile.frameBits, warmSymbols.data(), static_cast<int32_t>(symbolCount), output.data());
    }
  }
  for (auto _ : state) {
    const dabtest::Transmission t = dabtest::transmit(profile, rng);
    const std::vector<int32_t> received = dabtest::noisyValues(t.sentBits, 36.0, rng);
    if (dabDepuncture(&profile, received.data(), profile.transmittedBits, symbols.data(), symbolCount) != 0) {
      state.SkipWithError("dabDepuncture refused the frame");
      return;
    }
    int32_t status = 0;
    auto dab = [&] {
      status |= dabDecode(&profile, received.data(), profile.transmittedBits, output.data(),
                          countErrors ? &errors : nullptr);
    };
    auto precise = [&] {
      if (alongside)
        status |= deconvolvePrecise(profile.frameBits, symbols.data(), static_cast<int32_t>(symbolCount),
                                    output.data());
    };
    double seconds;
    if (dabFirst) {
      seconds = secondsOf(dab);
      preciseSeconds += secondsOf(precise);
    } else {
      preciseSeconds += secondsOf(precise);
      seconds = secondsOf(dab);
    }
    if (status != 0) {
      state.SkipWithError("a decoder refused the frame");
      return;
    }
    dabFirst = !dabFirst;
    dabSeconds += seconds;
    state.SetIterationTime(seconds);
    benchmark::DoNotOptimize(errors);
  }
  state.counters["ns/bit"] = benchmark::Counter(static_cast<double>(profile.frameBits) * state.iterations(),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (alongside) state.counters["x_precise"] = preciseSeconds > 0 ? dabSeconds / preciseSeconds : 0;
}

int registerAll() {
  for (const Profile& p : profiles()) {
    // A fixed count of frames: making them takes far longer than decoding them.
    const int iterations = p.profile.frameBits > 20000 ? 300 : 2000;
    for (bool countErrors : {false, true})
      benchmark::RegisterBenchmark(
          (std::string("dabDecode/") + p.name + (countErrors ? "/channel_bit_errors" : "") + "/fresh_frames").c_str(),
          freshFrames, p.profile, countErrors)
          ->UseManualTime()
          ->Iterations(iterations);
  }
  return 0;
}
const int registered = registerAll();

}  // namespace

BENCHMARK_MAIN();
