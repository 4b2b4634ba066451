// The results as a console table and as CSV, beside uncoded BPSK's bit error rate.
#pragma once

#include <stdio.h>

#include <vector>

#include "sweep.h"

namespace curve {

// Q(sqrt(2 Eb/N0)): uncoded BPSK's bit error rate at Eb/N0 in dB.
double uncodedBpskBer(double ebn0Db);

// One row per point and decoder, then the theory's.
void printTable(FILE* out, const std::vector<PointResult>& points, unsigned frameBits);

// The header, then rows "ebn0_db,decoder,frames,bit_errors,frame_errors,ber,fer,mbit_per_s",
// the decoders in the order reference, under_test, unquantised, uncoded_bpsk (its counts,
// FER and speed empty). Returns 0, or 1 when writing failed.
int writeCsv(FILE* out, const std::vector<PointResult>& points, unsigned frameBits);

}  // namespace curve
