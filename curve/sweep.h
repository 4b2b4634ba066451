// One point of the sweep: frames made and decoded unquantised on every core, then
// decoded by the two libraries (the library under test with both its decoders) one
// after the other on one thread, with no other thread of the program running, so
// that each library decoder's time is its own.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/frame_generator.h"
#include "viterbi_dab.h"
#include "viterbi_vesk.h"

namespace curve {

// The library under test's deconvolvePrecise is a decoder of its own.
enum DecoderIndex {
  referenceDecoder = 0,
  underTestDecoder = 1,
  underTestPreciseDecoder = 2,
  unquantisedDecoder = 3,
  decoderCount = 4
};
constexpr int libraryDecoders = 3;  // the ones bound from the libraries, indices 0..2
// The names in the table, the CSV and the plot.
extern const char* const decoderNames[decoderCount];

struct DecoderTally {
  int64_t bitErrors;
  int64_t frameErrors;
  double bitErrorSquares;  // sum over frames of the square of a frame's bit errors
  int64_t ticks;  // of the decoder's own calls, performance-counter ticks
};

// The benchmark's error stage: its first 1000 frames.
constexpr int64_t benchmarkFrames = 1000;

struct PointResult {
  double ebn0Db;
  int64_t frames;  // every decoder decodes the same frames
  DecoderTally tally[decoderCount];
  bool hasBenchmarkFrames;  // the point covered the first benchmarkFrames frames
  int32_t benchmarkBitErrors[decoderCount];
  int32_t benchmarkFrameErrors[decoderCount];
};

// A DAB protection profile swept through the library under test's dabDecode: the
// frames are the profile's (channel.keep its sent code bits), the other decoders
// take them depunctured (127 where nothing was sent) and dabDecode takes the
// received values of the sent code bits, then random padding bits. Its frames'
// bits count as the dispersed ones: dabDecode's output gets the dispersal back
// before it is compared.
struct ProtectionPath {
  ViterbiDabProfile profile;
  ViterbiDabDecodeFunction decode;
  std::vector<uint8_t> keep;            // 4 x (frameBits + 6) flags, 1 where sent
  std::vector<uint32_t> sentPositions;  // the symbol of each sent code bit, in order
  std::vector<uint8_t> sequence;        // the dispersal sequence, packed, frameBits / 8 bytes
};

struct SweepSetup {
  bench::ChannelSettings channel;  // frame size and puncturing; the amplitude is set per point
  double rate;
  uint32_t seed;
  int64_t errorTarget;  // frame errors every decoder must reach
  int64_t frameLimit;   // or at most this many frames
  int64_t frameMinimum; // frames a point runs at least (the benchmark's 1000 at its setting)
  // The benchmark's own frames (its generator from `seed`), for its setting; otherwise
  // each point draws from a wide generator keyed by the seed and the point's Eb/N0,
  // so that a point's frames are the same in every sweep and unrelated to the others'.
  bool benchmarkFrames;
  DeconvolveFunction libraries[libraryDecoders];  // reference, under test, under test precise
  const ProtectionPath* protection;  // or null: the library under test's deconvolvePrecise
  unsigned threads;
};

// Runs one point: frames from the seed on, in order, until every decoder has
// errorTarget frame errors (but at least frameMinimum frames) or frameLimit frames.
// The result is the same whatever the number of threads.
// Returns 0, or 1 when a buffer cannot be allocated.
int runPoint(const SweepSetup& setup, double ebn0Db, PointResult& result);

// The wide generator's key of a point: the seed and Eb/N0 in billionths of a dB.
uint64_t pointKey(uint32_t seed, double ebn0Db);

// Mbit/s of decoded information bits in the decoder's own calls; 0 without calls.
double decodedMbitPerSecond(const DecoderTally& tally, int64_t frames, unsigned frameBits);

// Bits that differ between two packed frames of frameBits bits.
int32_t packedBitErrors(const uint8_t* a, const uint8_t* b, unsigned frameBits);

}  // namespace curve
