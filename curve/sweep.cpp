// The sweep's frames in batches: the generator's state at each frame's start is
// found in order (cheap), then the frames are made and decoded out of order.
#include "sweep.h"

#include <math.h>

#include <thread>
#include <vector>

#include "bench/measurement.h"
#include "platform/platform.h"
#include "unquantised_decoder.h"

namespace curve {

const char* const decoderNames[decoderCount] = {"reference", "under_test", "under_test_precise", "unquantised"};

namespace {

// Frames a batch holds per thread: enough to keep the threads busy between the
// serial steps, few enough that the last batch of a point wastes little.
constexpr unsigned framesPerThread = 16;

struct Batch {
  unsigned capacity;
  size_t symbols;  // per frame
  size_t packed;   // bytes of originalBits per frame
  size_t output;   // bytes of a decoder's output per frame
  std::vector<bench::ChannelState> starts;
  std::vector<int32_t> inputInts;
  std::vector<float> received;
  std::vector<uint8_t> originalBits;
  std::vector<uint8_t> decoded[decoderCount];
  std::vector<int32_t> errors[decoderCount];
  std::vector<int64_t> ticks[decoderCount];
  std::vector<int32_t> transmitted;  // one frame's received values, for dabDecode
};

void makeBatch(Batch& batch, unsigned capacity, unsigned frameBits) {
  batch.capacity = capacity;
  batch.symbols = 4 * static_cast<size_t>(frameBits + 6);
  batch.packed = frameBits / 8 + 2;
  batch.output = (frameBits + 7) / 8;
  batch.starts.resize(capacity);
  batch.inputInts.resize(capacity * batch.symbols);
  batch.received.resize(capacity * batch.symbols);
  batch.originalBits.resize(capacity * batch.packed);
  for (int d = 0; d < decoderCount; ++d) {
    batch.decoded[d].resize(capacity * batch.output);
    batch.errors[d].resize(capacity);
    batch.ticks[d].resize(capacity);
  }
}

// Soft values of the symbols for a noiseless 1 and 0, for the padding bits.
constexpr int32_t paddingOne = 159, paddingZero = 95;

// Every frame of the batch through dabDecode, in order, from the calling thread:
// the sent code bits' values gathered out of the frame's symbols, then padding bits
// drawn from the frame's starting state, so that they are the same in every run.
void decodeWithProtection(Batch& batch, const ProtectionPath& path, int decoder, unsigned count) {
  const ViterbiDabProfile& profile = path.profile;
  batch.transmitted.resize(profile.transmittedBits);
  const size_t sent = path.sentPositions.size();
  for (unsigned f = 0; f < count; ++f) {
    const int32_t* symbols = &batch.inputInts[f * batch.symbols];
    for (size_t n = 0; n < sent; ++n) batch.transmitted[n] = symbols[path.sentPositions[n]];
    uint32_t draw = batch.starts[f].randomState ^ static_cast<uint32_t>(batch.starts[f].wideState >> 7);
    for (size_t n = sent; n < profile.transmittedBits; ++n) {
      draw = draw * 1664525u + 1013904223u;
      batch.transmitted[n] = draw >> 31 ? paddingOne : paddingZero;
    }
    uint8_t* decoded = &batch.decoded[decoder][f * batch.output];
    int64_t t0 = platform::counterNow();
    path.decode(&profile, batch.transmitted.data(), profile.transmittedBits, decoded, nullptr);
    int64_t t1 = platform::counterNow();
    batch.ticks[decoder][f] = t1 - t0;
    for (size_t n = 0; n < batch.output; ++n) decoded[n] ^= path.sequence[n];
    batch.errors[decoder][f] = packedBitErrors(&batch.originalBits[f * batch.packed], decoded, profile.frameBits);
  }
}

// Makes frames first, first + stride, ... of the batch and decodes them unquantised.
void makeAndDecode(Batch& batch, const bench::ChannelSettings& channel, unsigned count, unsigned first,
                   unsigned stride) {
  std::vector<uint8_t> workspace(unquantisedWorkspaceBytes(channel.informationBits));
  for (unsigned f = first; f < count; f += stride) {
    bench::ChannelState state = batch.starts[f];
    int32_t* symbols = &batch.inputInts[f * batch.symbols];
    float* received = &batch.received[f * batch.symbols];
    uint8_t* original = &batch.originalBits[f * batch.packed];
    uint8_t* decoded = &batch.decoded[unquantisedDecoder][f * batch.output];
    bench::generateFrame(state, channel, symbols, original, received);
    int64_t t0 = platform::counterNow();
    decodeUnquantised(channel.informationBits, received, workspace.data(), decoded);
    int64_t t1 = platform::counterNow();
    batch.ticks[unquantisedDecoder][f] = t1 - t0;
    batch.errors[unquantisedDecoder][f] = packedBitErrors(original, decoded, channel.informationBits);
  }
}

// Every frame of the batch through one library, in order, from the calling thread.
void decodeWithLibrary(Batch& batch, DeconvolveFunction library, int decoder, unsigned count,
                       unsigned frameBits) {
  for (unsigned f = 0; f < count; ++f) {
    const int32_t* symbols = &batch.inputInts[f * batch.symbols];
    uint8_t* decoded = &batch.decoded[decoder][f * batch.output];
    int64_t t0 = platform::counterNow();
    library(frameBits, symbols, static_cast<int32_t>(batch.symbols), decoded);
    int64_t t1 = platform::counterNow();
    batch.ticks[decoder][f] = t1 - t0;
    batch.errors[decoder][f] = packedBitErrors(&batch.originalBits[f * batch.packed], decoded, frameBits);
  }
}

bool pointDone(const SweepSetup& setup, const PointResult& result) {
  if (result.frames >= setup.frameLimit) return true;
  if (result.frames < setup.frameMinimum) return false;
  for (int d = 0; d < decoderCount; ++d)
    if (result.tally[d].frameErrors < setup.errorTarget) return false;
  return true;
}

}  // namespace

int32_t packedBitErrors(const uint8_t* a, const uint8_t* b, unsigned frameBits) {
  int32_t errors = 0;
  unsigned bytes = (frameBits + 7) / 8;
  for (unsigned n = 0; n < bytes; ++n) errors += static_cast<int32_t>(bench::bitCount(static_cast<uint32_t>(a[n] ^ b[n])));
  return errors;
}

double decodedMbitPerSecond(const DecoderTally& tally, int64_t frames, unsigned frameBits) {
  if (tally.ticks <= 0) return 0.0;
  double seconds = static_cast<double>(tally.ticks) / static_cast<double>(platform::counterFrequency());
  return static_cast<double>(frames) * frameBits / seconds / 1e6;
}

uint64_t pointKey(uint32_t seed, double ebn0Db) {
  return (static_cast<uint64_t>(seed) << 32) ^ static_cast<uint64_t>(llround(ebn0Db * 1e9));
}

int runPoint(const SweepSetup& setup, double ebn0Db, PointResult& result) {
  result = PointResult{};
  result.ebn0Db = ebn0Db;
  bench::ChannelSettings channel = setup.channel;
  channel.amplitude = bench::channelAmplitude(ebn0Db, setup.rate);
  const unsigned threads = setup.threads > 0 ? setup.threads : 1;

  Batch batch;
  try {
    makeBatch(batch, framesPerThread * threads, channel.informationBits);
  } catch (...) {  // std::bad_alloc: the frame size and the core count decide the size
    return 1;
  }

  bench::ChannelState state = setup.benchmarkFrames ? bench::startChannel(setup.seed)
                                                   : bench::startWideChannel(pointKey(setup.seed, ebn0Db));
  while (!pointDone(setup, result)) {
    int64_t left = setup.frameLimit - result.frames;
    unsigned count = left < batch.capacity ? static_cast<unsigned>(left) : batch.capacity;
    for (unsigned f = 0; f < count; ++f) {
      batch.starts[f] = state;
      bench::skipFrame(state, channel);
    }

    std::vector<std::thread> workers;
    for (unsigned w = 1; w < threads; ++w)
      workers.emplace_back(makeAndDecode, std::ref(batch), std::cref(channel), count, w, threads);
    makeAndDecode(batch, channel, count, 0, threads);
    for (std::thread& worker : workers) worker.join();

    // One library decoder after the other on this thread alone: none shares the
    // processor's caches or clock with other work of the program while it is timed.
    for (int d = 0; d < libraryDecoders; ++d) {
      if (d == underTestPreciseDecoder && setup.protection)
        decodeWithProtection(batch, *setup.protection, d, count);
      else
        decodeWithLibrary(batch, setup.libraries[d], d, count, channel.informationBits);
    }

    // Frames are counted in order and the count stops where the rule says, so the
    // batch size does not show in the result.
    for (unsigned f = 0; f < count && !pointDone(setup, result); ++f) {
      for (int d = 0; d < decoderCount; ++d) {
        DecoderTally& tally = result.tally[d];
        int32_t errors = batch.errors[d][f];
        tally.bitErrors += errors;
        tally.frameErrors += errors != 0;
        tally.bitErrorSquares += static_cast<double>(errors) * errors;
        tally.ticks += batch.ticks[d][f];
        if (result.frames < benchmarkFrames) {
          result.benchmarkBitErrors[d] += errors;
          result.benchmarkFrameErrors[d] += errors != 0;
        }
      }
      ++result.frames;
    }
  }
  result.hasBenchmarkFrames = result.frames >= benchmarkFrames;
  return 0;
}

}  // namespace curve
