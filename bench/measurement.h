// One measurement run of a decoder: bit and frame error rates over 1000 test
// frames, then 10000 timed calls at each of four bitrates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "viterbi_vesk.h"

namespace bench {

constexpr int errorStageFrames = 1000;
// The timing stage's calls at each bitrate. A test build of the program for
// emulated processors divides them by BENCH_TIMING_DIVISOR (tests/CMakeLists.txt);
// the program itself makes them all.
#ifndef BENCH_TIMING_DIVISOR
#define BENCH_TIMING_DIVISOR 1
#endif
constexpr int warmUpCalls = 2500 / BENCH_TIMING_DIVISOR;
constexpr int timedCalls = 10000 / BENCH_TIMING_DIVISOR;
constexpr int timingSizes = 4;
// Bitrates of the timing stage, kbit/s: frameBits = 24 * bitrate.
extern const int timingBitrates[timingSizes];

enum class RunRole { reference, underTest };

// What the driver owns and every run shares.
struct BenchState {
  int32_t* inputInts;     // soft symbols of the current frame
  uint8_t* originalBits;  // its information bits, packed
  uint8_t* decodedBits;   // what the decoder returned
  double secondsPerTick;  // 1 / counter frequency
  int64_t referenceTicks[timingSizes];  // written by the reference run
};

// Number of set bits in a 32-bit word.
uint32_t bitCount(uint32_t word);

// Information bits that differ between the first 384 bytes of two packed frames.
int32_t frameBitErrors(const uint8_t* originalBits, const uint8_t* decodedBits);

// The error stage: restarts the frame sequence and decodes 1000 frames.
void countErrors(BenchState& state, DeconvolveFunction decoder, int32_t* bitErrors,
                 int32_t* frameErrors);

// "BER b/3072000 (rate) FER f/1000 (rate)\n".
void formatBerLine(char* text, size_t size, int32_t bitErrors, int32_t frameErrors);
// The timing part of a line: "Time: s sec\n" for the reference; for the library
// under test "Time: s sec" then "\tr x FASTER\n" only for strictly fewer ticks
// than the reference, else "\n".
void formatTimeText(char* text, size_t size, RunRole role, int64_t ticks, int64_t referenceTicks,
                    double secondsPerTick);

// The whole run, printed. The reference run stores referenceTicks; runs of the
// library under test compare with them, so the reference run comes first.
void runMeasurement(BenchState& state, DeconvolveFunction decoder, RunRole role);

}  // namespace bench
