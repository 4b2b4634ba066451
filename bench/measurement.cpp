// Error counting, timing and the report lines of one run.
#include "measurement.h"

#include <stdio.h>

#include "frame_generator.h"
#include "platform/platform.h"

namespace bench {

// Measures one decoder in two stages that share the buffers in BenchState. The error stage
// generates frames, decodes them and compares the packed bits; the timing stage then calls the
// decoder repeatedly on the symbols that the last generated frame left behind, so it cannot come
// first. Tick counts kept from the reference run turn the later runs' times into speed ratios.
const int timingBitrates[timingSizes] = {32, 64, 96, 128};

namespace {

constexpr int32_t errorStageBits = errorStageFrames * static_cast<int32_t>(frameInformationBits);
constexpr double perErrorStageBit = 3.255208333333333e-07;  // 1 / 3072000
constexpr double perErrorStageFrame = 0.001;                // 1 / 1000

// The timed stretch holds nothing but the calls.
int64_t timeCalls(DeconvolveFunction decoder, uint32_t frameBits, const int32_t* symbols,
                  int32_t symbolCount, uint8_t* output) {
  // Warm-up calls run before the first counter read, so cold caches and branch predictors weigh
  // less on the timed ones.
  for (int n = 0; n < warmUpCalls; ++n) decoder(frameBits, symbols, symbolCount, output);
  int64_t t0 = platform::counterNow();
  for (int n = 0; n < timedCalls; ++n) decoder(frameBits, symbols, symbolCount, output);
  int64_t t1 = platform::counterNow();
  return t1 - t0;
}

}  // namespace

uint32_t bitCount(uint32_t word) {
  // Within each nibble n this computes n - n/2 - n/4 - n/8, which is its number of set bits: 11
  // gives 11 - 5 - 2 - 1 = 3. The masks drop bits shifted in from the nibble above.
  uint32_t y = word - ((word >> 1) & 0x77777777u) - ((word >> 2) & 0x33333333u) -
               ((word >> 3) & 0x11111111u);
  // Nibble counts are paired into bytes of at most 8, and the multiplication sums the four bytes
  // in the top one; 32 at most, so nothing overflows.
  return (((y + (y >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24;
}

int32_t frameBitErrors(const uint8_t* originalBits, const uint8_t* decodedBits) {
  int32_t errors = 0;
  // 384 is a multiple of 4, so the last group ends at byte 383 and the scratch byte 384 is not
  // compared.
  for (unsigned b = 0; b < framePackedBytes; b += 4) {
    uint32_t difference = 0;
    for (unsigned k = 0; k < 4; ++k)
      difference = (difference << 8) | static_cast<uint32_t>(originalBits[b + k] ^ decodedBits[b + k]);
    errors += static_cast<int32_t>(bitCount(difference));
  }
  return errors;
}

void countErrors(BenchState& state, DeconvolveFunction decoder, int32_t* bitErrors,
                 int32_t* frameErrors) {
  // Restarting here gives each decoder the same frames, which makes their error counts comparable.
  startFrameSequence();
  *bitErrors = 0;
  *frameErrors = 0;
  for (int frame = 0; frame < errorStageFrames; ++frame) {
    generateFrame(state.inputInts, state.originalBits);
    decoder(frameInformationBits, state.inputInts, frameSymbols, state.decodedBits);
    int32_t errors = frameBitErrors(state.originalBits, state.decodedBits);
    *bitErrors += errors;
    // A frame counts once, however many of its bits are wrong.
    if (errors != 0) *frameErrors += 1;
  }
}

void formatBerLine(char* text, size_t size, int32_t bitErrors, int32_t frameErrors) {
  snprintf(text, size, "BER %d/%d (%10.3g) FER %d/%d (%10.3g)\n", bitErrors, errorStageBits,
           bitErrors * perErrorStageBit, frameErrors, errorStageFrames, frameErrors * perErrorStageFrame);
}

void formatTimeText(char* text, size_t size, RunRole role, int64_t ticks, int64_t referenceTicks,
                    double secondsPerTick) {
  double seconds = static_cast<double>(ticks) * secondsPerTick;
  if (role == RunRole::reference) {
    snprintf(text, size, "Time: %8.4f sec\n", seconds);
  } else if (ticks < referenceTicks) {
    snprintf(text, size, "Time: %8.4f sec\t%6.3f x FASTER\n", seconds,
             static_cast<double>(referenceTicks) / static_cast<double>(ticks));
  } else {
    snprintf(text, size, "Time: %8.4f sec\n", seconds);
  }
}

void runMeasurement(BenchState& state, DeconvolveFunction decoder, RunRole role) {
  char line[160];
  int32_t bitErrors, frameErrors;
  countErrors(state, decoder, &bitErrors, &frameErrors);
  formatBerLine(line, sizeof line, bitErrors, frameErrors);
  fputs(line, stdout);

  for (int k = 0; k < timingSizes; ++k) {
    int bitrate = timingBitrates[k];
    uint32_t frameBits = 24u * static_cast<uint32_t>(bitrate);
    // Four symbols for each of the frameBits + 6 steps: bitrate 32 gives 768 bits and 3096
    // symbols, 128 gives 3072 bits and 12312 symbols, exactly one generated frame.
    int32_t symbolCount = 96 * bitrate + 24;
    printf("Bitrate: %5d\tFramebits: %5d\t", bitrate, static_cast<int>(frameBits));
    fflush(stdout);  // the line shows while its calls run
    int64_t ticks = timeCalls(decoder, frameBits, state.inputInts, symbolCount, state.decodedBits);
    if (role == RunRole::reference) state.referenceTicks[k] = ticks;
    formatTimeText(line, sizeof line, role, ticks, state.referenceTicks[k], state.secondsPerTick);
    fputs(line, stdout);
  }
}

}  // namespace bench
