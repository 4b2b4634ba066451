// Time of the superframe check per codeword, for error-free superframes, five
// wrong bytes in every codeword, and one undecodable codeword (the last), at
// s = 1, 12 and 24; beside it the plain table-driven syndrome pass as a baseline.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "decoder/library_state.h"
#include "decoder/rs_check.h"
#include "decoder/rs_code.h"

namespace {

// The function-local static makes attachLibrary run once, on the first call, and later calls reuse
// its result. Both benchmarks must ask before they build a superframe, because encoding already
// reads the library's logarithm tables.
bool attached() {
  static const bool ok = vesk::attachLibrary(vesk::systemPageAllocator);
  return ok;
}

// Nonzero factors are multiplied by adding their logarithms and reducing the sum modulo 255, the
// order of the field's multiplicative group. Zero has no logarithm, so it has to be handled before
// the lookup.
uint8_t multiply(uint8_t a, uint8_t b) {
  if (!a || !b) return 0;
  return vesk::gfAntilog()[vesk::mod255(vesk::gfLog()[a] + vesk::gfLog()[b])];
}

// Systematic encoding: bytes 110..119 of the codeword from bytes 0..109.
void encode(uint8_t codeword[120]) {
  uint8_t rest[120] = {};
  for (unsigned k = 0; k < 110; ++k) rest[k] = codeword[k];
  // Polynomial long division of the message followed by ten zero bytes. Coefficient 10 of the
  // generator comes first (j = 0) and coefficient 0 last, so the last step reaches rest[109 + 10]
  // = rest[119]. What stays in rest[110..119] is the remainder, which becomes the parity.
  for (unsigned k = 0; k < 110; ++k) {
    // Copied first, because the round with j = 0 changes rest[k] itself while the later rounds
    // still need the old value.
    const uint8_t factor = rest[k];
    for (unsigned j = 0; j <= 10 && factor; ++j) rest[k + j] ^= multiply(factor, vesk::generatorCoefficient(10 - j));
  }
  for (unsigned k = 110; k < 120; ++k) codeword[k] = rest[k];
}

enum Scenario { clean, fiveErrors, lastFails };

// The generator is seeded with s, so every run times the same bytes for a given size and scenario.
std::vector<uint8_t> makeSuperframe(uint32_t s, Scenario scenario) {
  std::mt19937 rng(s);
  std::vector<uint8_t> superframe(120 * size_t(s));
  for (uint32_t i = 0; i < s; ++i) {
    uint8_t codeword[120];
    for (unsigned k = 0; k < 110; ++k) codeword[k] = static_cast<uint8_t>(rng());
    encode(codeword);
    // One error falls in each of five stretches of 24 bytes (0..23 up to 96..119), so the
    // positions are distinct. The XOR value is 1..255, so each chosen byte really changes.
    if (scenario == fiveErrors)
      for (unsigned e = 0; e < 5; ++e) codeword[24 * e + rng() % 24] ^= static_cast<uint8_t>(1 + rng() % 255);
    if (scenario == lastFails && i == s - 1)
      for (unsigned k = 0; k < 120; ++k) codeword[k] = static_cast<uint8_t>(rng());
    // Codewords are interleaved: byte k of codeword i lies at i + k * s. With s = 12, codeword 0
    // takes indices 0, 12, 24 and so on.
    for (unsigned k = 0; k < 120; ++k) superframe[i + size_t(k) * s] = codeword[k];
  }
  return superframe;
}

void BM_CheckSuperframe(benchmark::State& state, Scenario scenario) {
  if (!attached()) return state.SkipWithError("library tables could not be allocated");
  const uint32_t s = static_cast<uint32_t>(state.range(0));
  const std::vector<uint8_t> superframe = makeSuperframe(s, scenario);
  std::vector<uint8_t> output(110 * size_t(s));
  // With five errors per codeword the expected result is 5 * s, for example 60 at s = 12. Checking
  // it once before the loop keeps a row from timing some other outcome, such as random bytes that
  // happen to decode.
  const int32_t expected = scenario == clean ? 0 : scenario == fiveErrors ? int32_t(5 * s) : -1;
  if (vesk::checkSuperframe(superframe.data(), s, output.data()) != expected)
    return state.SkipWithError("unexpected result for the test superframe");
  for (auto _ : state) {
    benchmark::DoNotOptimize(vesk::checkSuperframe(superframe.data(), s, output.data()));
    benchmark::ClobberMemory();
  }
  // Inverting the rate turns codewords per second into seconds per codeword, so rows of different
  // s can be compared directly.
  state.counters["codeword"] = benchmark::Counter(static_cast<double>(s) * state.iterations(),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The syndrome pass as the plain steps state it: gather, then ten Horner
// accumulators, one logarithm and one antilogarithm lookup per accumulator and byte.
void tableSyndromes(const uint8_t* superframe, uint32_t s, uint8_t* syndromes) {
  const uint8_t* log = vesk::gfLog();
  const uint8_t* antilog = vesk::gfAntilog();
  for (size_t i = 0; i < s; ++i) {
    uint8_t r[120];
    for (size_t k = 0; k < 120; ++k) r[k] = superframe[i + k * s];
    uint8_t a[10];
    for (unsigned j = 0; j < 10; ++j) a[j] = r[0];
    // Multiplying by the j-th power of the field's generator adds j to the logarithm; a zero
    // accumulator stays zero and skips the lookup. After the last byte a[j] is the codeword
    // polynomial evaluated at that power, with r[0] as its highest coefficient.
    for (unsigned k = 1; k < 120; ++k)
      for (unsigned j = 0; j < 10; ++j)
        a[j] = static_cast<uint8_t>((a[j] ? antilog[vesk::mod255(log[a[j]] + j)] : 0) ^ r[k]);
    for (unsigned j = 0; j < 10; ++j) syndromes[10 * i + j] = log[a[j]];
  }
}

void BM_TableSyndromes(benchmark::State& state) {
  if (!attached()) return state.SkipWithError("library tables could not be allocated");
  const uint32_t s = static_cast<uint32_t>(state.range(0));
  const std::vector<uint8_t> superframe = makeSuperframe(s, clean);
  std::vector<uint8_t> syndromes(10 * size_t(s));
  for (auto _ : state) {
    tableSyndromes(superframe.data(), s, syndromes.data());
    benchmark::DoNotOptimize(syndromes.data());
    benchmark::ClobberMemory();
  }
  state.counters["codeword"] = benchmark::Counter(static_cast<double>(s) * state.iterations(),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_CheckSuperframe, clean, clean)->ArgName("s")->Arg(1)->Arg(12)->Arg(24);
BENCHMARK_CAPTURE(BM_CheckSuperframe, fiveErrors, fiveErrors)->ArgName("s")->Arg(1)->Arg(12)->Arg(24);
BENCHMARK_CAPTURE(BM_CheckSuperframe, lastFails, lastFails)->ArgName("s")->Arg(1)->Arg(12)->Arg(24);
BENCHMARK(BM_TableSyndromes)->ArgName("s")->Arg(1)->Arg(12)->Arg(24);

}  // namespace

BENCHMARK_MAIN();
