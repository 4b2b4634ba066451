// Table and CSV rows.
#include "report.h"

#include <math.h>

namespace curve {

double uncodedBpskBer(double ebn0Db) { return 0.5 * erfc(sqrt(pow(10.0, ebn0Db / 10.0))); }

namespace {

double rateOf(int64_t count, int64_t total) {
  return total > 0 ? static_cast<double>(count) / static_cast<double>(total) : 0.0;
}

}  // namespace

void printTable(FILE* out, const std::vector<PointResult>& points, unsigned frameBits) {
  fprintf(out, "%8s  %-18s %9s %12s %8s %12s %12s %9s\n", "Eb/N0 dB", "decoder", "frames", "bit errors",
          "frame er", "BER", "FER", "Mbit/s");
  for (const PointResult& p : points) {
    int64_t bits = p.frames * static_cast<int64_t>(frameBits);
    for (int d = 0; d < decoderCount; ++d) {
      const DecoderTally& t = p.tally[d];
      fprintf(out, "%8.2f  %-18s %9lld %12lld %8lld %12.4e %12.4e %9.2f\n", p.ebn0Db, decoderNames[d],
              static_cast<long long>(p.frames), static_cast<long long>(t.bitErrors),
              static_cast<long long>(t.frameErrors), rateOf(t.bitErrors, bits), rateOf(t.frameErrors, p.frames),
              decodedMbitPerSecond(t, p.frames, frameBits));
    }
    fprintf(out, "%8.2f  %-18s %9s %12s %8s %12.4e %12s %9s\n", p.ebn0Db, "uncoded_bpsk", "", "", "",
            uncodedBpskBer(p.ebn0Db), "", "");
  }
}

int writeCsv(FILE* out, const std::vector<PointResult>& points, unsigned frameBits) {
  fputs("ebn0_db,decoder,frames,bit_errors,frame_errors,ber,fer,mbit_per_s\n", out);
  for (const PointResult& p : points) {
    int64_t bits = p.frames * static_cast<int64_t>(frameBits);
    for (int d = 0; d < decoderCount; ++d) {
      const DecoderTally& t = p.tally[d];
      fprintf(out, "%g,%s,%lld,%lld,%lld,%.6g,%.6g,%.3f\n", p.ebn0Db, decoderNames[d],
              static_cast<long long>(p.frames), static_cast<long long>(t.bitErrors),
              static_cast<long long>(t.frameErrors), rateOf(t.bitErrors, bits), rateOf(t.frameErrors, p.frames),
              decodedMbitPerSecond(t, p.frames, frameBits));
    }
    fprintf(out, "%g,uncoded_bpsk,,,,%.6g,,\n", p.ebn0Db, uncodedBpskBer(p.ebn0Db));
  }
  return ferror(out) ? 1 : 0;
}

}  // namespace curve
