// Table and CSV rows.
#include "report.h"

#include <math.h>

namespace curve {

// Turns the tallies of a sweep into error rates with 95 % intervals and writes them as an aligned
// table or as CSV. Both writers go through the points in order and give each decoder a row, then
// add one for uncoded BPSK, which is computed from Eb/N0 alone. Frame error intervals come
// straight from wilsonInterval; berInterval works from the spread between frames, scaled by
// studentT975, and uses Wilson's interval over the bits as its least width.
double uncodedBpskBer(double ebn0Db) { return 0.5 * erfc(sqrt(pow(10.0, ebn0Db / 10.0))); }

namespace {

constexpr double z975 = 1.959963984540054;  // the standard normal's 97.5 % point
// Student's t at 97.5 % for 1 to 30 degrees of freedom.
const double tTable[30] = {12.7062, 4.3027, 3.1824, 2.7764, 2.5706, 2.4469, 2.3646, 2.3060, 2.2622, 2.2281,
                           2.2010,  2.1788, 2.1604, 2.1448, 2.1314, 2.1199, 2.1098, 2.1009, 2.0930, 2.0860,
                           2.0796,  2.0739, 2.0687, 2.0639, 2.0595, 2.0555, 2.0518, 2.0484, 2.0452, 2.0423};

double clampRate(double v) { return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v; }

}  // namespace

double studentT975(int64_t degrees) {
  if (degrees < 1) degrees = 1;
  // The table starts at one degree of freedom, hence the index less one; the line above keeps it
  // from going negative.
  if (degrees <= 30) return tTable[degrees - 1];
  // The Cornish-Fisher expansion in 1 / degrees, to within 1e-4 from 31 on.
  const double z = z975, z2 = z * z, v = static_cast<double>(degrees);
  // At 31 degrees the first correction adds about 0.077 to z and the sum is near 2.0395, just
  // below the table's last entry.
  return z + (z2 + 1) * z / (4 * v) + ((5 * z2 + 16) * z2 + 3) * z / (96 * v * v) +
         (((3 * z2 + 19) * z2 + 17) * z2 - 15) * z / (384 * v * v * v);
}

Interval wilsonInterval(int64_t count, int64_t trials) {
  if (trials <= 0) return Interval{0.0, 1.0};
  const double n = static_cast<double>(trials), p = static_cast<double>(count) / n, z2 = z975 * z975;
  // The centre is drawn from the observed rate towards 1/2. For 0 events in 100 trials, centre and
  // half width are both about 0.0185, so the interval runs from 0 to 0.037.
  const double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
  const double half = z975 / (1 + z2 / n) * sqrt(p * (1 - p) / n + z2 / (4 * n * n));
  // Exact at the ends, where rounding could leave the point outside.
  return Interval{count == 0 ? 0.0 : clampRate(centre - half), count == trials ? 1.0 : clampRate(centre + half)};
}

Interval berInterval(const DecoderTally& tally, int64_t frames, unsigned frameBits) {
  Interval bits = wilsonInterval(tally.bitErrors, frames * static_cast<int64_t>(frameBits));
  // One frame shows no spread, and the variance below would divide by zero.
  if (frames < 2) return bits;
  const double n = static_cast<double>(frames), sum = static_cast<double>(tally.bitErrors);
  const double mean = sum / n;
  // bitErrorSquares must hold the sum of each frame's squared count. Counts of 0, 0 and 6 give (36
  // - 6 * 2) / 2 = 12.
  double variance = (tally.bitErrorSquares - sum * mean) / (n - 1);
  if (variance < 0.0) variance = 0.0;  // rounding, where every frame has the same count
  const double half = studentT975(frames - 1) * sqrt(variance / n);
  Interval overFrames{(mean - half) / frameBits, (mean + half) / frameBits};
  return Interval{clampRate(fmin(overFrames.low, bits.low)), clampRate(fmax(overFrames.high, bits.high))};
}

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
    // The empty strings still fill their column widths, so the BER stays under its heading.
    fprintf(out, "%8.2f  %-18s %9s %12s %8s %12.4e %12s %9s\n", p.ebn0Db, "uncoded_bpsk", "", "", "",
            uncodedBpskBer(p.ebn0Db), "", "");
  }
}

int writeCsv(FILE* out, const std::vector<PointResult>& points, unsigned frameBits) {
  fputs("ebn0_db,decoder,frames,bit_errors,frame_errors,ber,fer,mbit_per_s,ber_low,ber_high,fer_low,fer_high\n",
        out);
  for (const PointResult& p : points) {
    int64_t bits = p.frames * static_cast<int64_t>(frameBits);
    for (int d = 0; d < decoderCount; ++d) {
      const DecoderTally& t = p.tally[d];
      Interval ber = berInterval(t, p.frames, frameBits), fer = wilsonInterval(t.frameErrors, p.frames);
      fprintf(out, "%g,%s,%lld,%lld,%lld,%.6g,%.6g,%.3f,%.6g,%.6g,%.6g,%.6g\n", p.ebn0Db, decoderNames[d],
              static_cast<long long>(p.frames), static_cast<long long>(t.bitErrors),
              static_cast<long long>(t.frameErrors), rateOf(t.bitErrors, bits), rateOf(t.frameErrors, p.frames),
              decodedMbitPerSecond(t, p.frames, frameBits), ber.low, ber.high, fer.low, fer.high);
    }
    // The commas keep the empty fields in place: the BER is the sixth of twelve, as in the header.
    fprintf(out, "%g,uncoded_bpsk,,,,%.6g,,,,,,\n", p.ebn0Db, uncodedBpskBer(p.ebn0Db));
  }
  // The error flag stays set once a write fails, so one test at the end covers them all. Output
  // still in the buffer is not covered until it is flushed.
  return ferror(out) ? 1 : 0;
}

}  // namespace curve
