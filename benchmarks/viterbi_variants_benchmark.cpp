// Time of every variant of our library under test and of the reference decoder at
// the benchmark's four frame sizes, in nanoseconds per decoded bit, on the
// benchmark's channel (noise of 32 soft units). Variants the processor cannot run
// are reported as skipped.
//
// The vs_reference rows time each variant against the reference in alternation, a
// few calls of one and then of the other, and report how many times as fast the
// variant is (x_reference: the reference's total time over the variant's). On a
// core shared with other work a slow spell then slows both alike, where times taken
// apart (the rows above, or viterbi_bench's run of the reference before the
// variants) can swing by half from one run to the next.
//
// The fresh_frames rows do the same on a new frame every time, as a receiver sees
// them: repeating one frame lets the branch predictor learn its renormalisations.
// They decode a fixed count of frames, 3000, or N with --fresh_frames=N (the test
// command's smoke run takes 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "viterbi/cpu_caps.h"
#include "decoder/library_state.h"
#include "frame_timing.h"
#include "viterbi/variants.h"
#include "decoder/viterbi_decoder.h"
#include "tests/support/test_workspace.h"

namespace {

// Whether the reference can decode (its tables allocated); else the row is skipped.
bool referenceReady(benchmark::State& state) {
  static const bool attached = vesk::attachLibrary(vesk::systemPageAllocator);
  if (!attached) state.SkipWithError("reference tables could not be allocated");
  return attached;
}

// Whether the processor can run the variant; else the row is skipped.
bool runnable(benchmark::State& state, const viterbi::Variant* v) {
  const bool can = (v->requiredCaps & ~viterbi::processorFeatures()) == 0;
  if (!can) state.SkipWithError("the processor cannot run this variant");
  return can;
}

void reference(benchmark::State& state) {
  if (!referenceReady(state)) return;
  timeFrameDecoding(state, vesk::decodeFrame);
}

void variant(benchmark::State& state, const viterbi::Variant* v) {
  if (!runnable(state, v)) return;
  static support::TestWorkspace storage;
  viterbi::Workspace& workspace = storage.workspace;
  timeFrameDecoding(state, [v](uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits) {
    return viterbi::decodeWith(*v, workspace, frameBits, softSymbols, outputBits);
  });
}

// Seconds that `calls` calls of `decode` take, each writing `output`.
template <class Decode>
double timeCalls(int calls, Decode decode, std::vector<uint8_t>& output) {
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < calls; ++n) {
    decode();
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The counters of a row that times a variant against the reference.
void reportVersusReference(benchmark::State& state, double bitsPerIteration, double referenceSeconds,
                           double variantSeconds) {
  state.counters["ns/bit"] = benchmark::Counter(bitsPerIteration * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["x_reference"] = variantSeconds > 0 ? referenceSeconds / variantSeconds : 0;
}

// Which of a variant's decoders a row times: deconvolve's, or deconvolvePrecise's.
auto decoderOf(const viterbi::Variant* v, bool precise) {
  return [v, precise](viterbi::Workspace& workspace, uint32_t frameBits, const int32_t* symbols, uint8_t* output) {
    return precise ? viterbi::decodePreciseWith(*v, workspace, frameBits, symbols, output)
                   : viterbi::decodeWith(*v, workspace, frameBits, symbols, output);
  };
}

void versusReference(benchmark::State& state, const viterbi::Variant* v, bool precise) {
  if (!referenceReady(state) || !runnable(state, v)) return;
  static support::TestWorkspace storage;
  viterbi::Workspace& workspace = storage.workspace;
  const unsigned frameBits = static_cast<unsigned>(state.range(0));
  const std::vector<int32_t> symbols = timingFrame(frameBits);
  const auto decode = decoderOf(v, precise);
  std::vector<uint8_t> output((frameBits + 7) / 8);
  constexpr int callsPerTurn = 4;  // keeps the clock's own cost small beside the calls
  double variantSeconds = 0, referenceSeconds = 0;
  for (auto _ : state) {
    referenceSeconds +=
        timeCalls(callsPerTurn, [&] { vesk::decodeFrame(frameBits, symbols.data(), output.data()); }, output);
    const double seconds = timeCalls(
        callsPerTurn, [&] { decode(workspace, frameBits, symbols.data(), output.data()); }, output);
    variantSeconds += seconds;
    state.SetIterationTime(seconds);
  }
  reportVersusReference(state, static_cast<double>(frameBits) * callsPerTurn, referenceSeconds, variantSeconds);
}

// Like the rows above, but every turn decodes a frame neither decoder has seen:
// a receiver decodes fresh frames, while repeating one frame lets the processor's
// branch predictor learn where its renormalisations fall. The frame is made
// outside the timed calls, so its symbols are in the caches, as a demodulator's
// fresh output would be; the two decoders take turns at going first.
void freshFrames(benchmark::State& state, const viterbi::Variant* v, bool precise) {
  if (!referenceReady(state) || !runnable(state, v)) return;
  static support::TestWorkspace storage;
  viterbi::Workspace& workspace = storage.workspace;
  const unsigned frameBits = static_cast<unsigned>(state.range(0));
  std::mt19937 rng(2);
  const auto decode = decoderOf(v, precise);
  std::vector<uint8_t> output((frameBits + 7) / 8);
  double variantSeconds = 0, referenceSeconds = 0;
  bool referenceFirst = true;
  for (auto _ : state) {
    const std::vector<int32_t> symbols = model::noisyFrame(frameBits, 32.0, rng).symbols;
    auto referenceCall = [&] { vesk::decodeFrame(frameBits, symbols.data(), output.data()); };
    auto variantCall = [&] { decode(workspace, frameBits, symbols.data(), output.data()); };
    double seconds;
    if (referenceFirst) {
      referenceSeconds += timeCalls(1, referenceCall, output);
      seconds = timeCalls(1, variantCall, output);
    } else {
      seconds = timeCalls(1, variantCall, output);
      referenceSeconds += timeCalls(1, referenceCall, output);
    }
    referenceFirst = !referenceFirst;
    variantSeconds += seconds;
    state.SetIterationTime(seconds);
  }
  reportVersusReference(state, frameBits, referenceSeconds, variantSeconds);
}

void registerAll(benchmark::IterationCount freshFrameCount) {
  benchmark::RegisterBenchmark("reference", reference)->Arg(768)->Arg(1536)->Arg(2304)->Arg(3072);
  for (unsigned i = 0; i < viterbi::variantCount; ++i) {
    const viterbi::Variant* v = &viterbi::variants[i];
    benchmark::RegisterBenchmark(v->name, variant, v)->Arg(768)->Arg(1536)->Arg(2304)->Arg(3072);
  }
  // The precise decoder's rows (name/precise/...) against the reference's
  // deconvolve too: what a receiver pays for the better decisions.
  for (bool precise : {false, true}) {
    const std::string kind = precise ? "/precise" : "";
    for (unsigned i = 0; i < viterbi::variantCount; ++i) {
      const viterbi::Variant* v = &viterbi::variants[i];
      benchmark::RegisterBenchmark((std::string(v->name) + kind + "/vs_reference").c_str(), versusReference, v, precise)
          ->Arg(768)->Arg(1536)->Arg(2304)->Arg(3072)->UseManualTime();
    }
    for (unsigned i = 0; i < viterbi::variantCount; ++i) {
      const viterbi::Variant* v = &viterbi::variants[i];
      // A fixed count of frames: making them takes far longer than decoding them.
      benchmark::RegisterBenchmark((std::string(v->name) + kind + "/fresh_frames").c_str(), freshFrames, v, precise)
          ->Arg(768)->Arg(1536)->Arg(2304)->Arg(3072)->UseManualTime()->Iterations(freshFrameCount);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::IterationCount freshFrameCount = 3000;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const char* const option = "--fresh_frames=";
    if (strncmp(argv[i], option, strlen(option)) == 0) {
      freshFrameCount = strtoll(argv[i] + strlen(option), nullptr, 10);
      if (freshFrameCount < 1) {
        fprintf(stderr, "--fresh_frames needs a count of at least 1, not '%s'\n", argv[i] + strlen(option));
        return 1;
      }
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  registerAll(freshFrameCount);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
