// The results as a console table and as CSV, beside uncoded BPSK's bit error rate.
#pragma once

#include <stdio.h>

#include <vector>

#include "sweep.h"

namespace curve {

// Q(sqrt(2 Eb/N0)): uncoded BPSK's bit error rate at Eb/N0 in dB.
double uncodedBpskBer(double ebn0Db);

// A 95 % confidence interval of a rate.
struct Interval {
  double low, high;
};

// Wilson's score interval for `count` events in `trials` independent trials (frame
// errors in frames); {0, 1} without trials.
Interval wilsonInterval(int64_t count, int64_t trials);

// Student's t for a two-sided 95 % interval with `degrees` degrees of freedom (1 up).
double studentT975(int64_t degrees);

// The interval of a BER, over frames: bit errors come in bursts within a frame, so
// the bits are no independent trials, the frames are. The mean count of bit errors
// a frame, plus and minus studentT975(frames - 1) times its standard error (the
// counts' sample standard deviation over the square root of the frames), over the
// frame's bits; widened where needed to hold Wilson's interval over the bits, which
// it keeps as its floor (as when no frame has an error, or only one frame ran);
// clamped to 0..1.
Interval berInterval(const DecoderTally& tally, int64_t frames, unsigned frameBits);

// One row per point and decoder, then the theory's.
void printTable(FILE* out, const std::vector<PointResult>& points, unsigned frameBits);

// The header, then rows "ebn0_db,decoder,frames,bit_errors,frame_errors,ber,fer,mbit_per_s,
// ber_low,ber_high,fer_low,fer_high", the decoders in the order reference, under_test,
// unquantised, uncoded_bpsk (its counts, FER, speed and intervals empty); the
// intervals those above. Returns 0, or 1 when writing failed.
int writeCsv(FILE* out, const std::vector<PointResult>& points, unsigned frameBits);

}  // namespace curve
