// The superframe check: blocks of 16 neighbouring codewords share one SIMD
// remainder pass; only codewords with a non-zero remainder are decoded. Blocks go
// in codeword order and each block is read completely before it writes, so the
// result and the bytes written are those of decoding one codeword after another,
// in place too.
#include "rs_check.h"

#include "library_state.h"
#include "rs_code.h"
#include "rs_codeword.h"
#include "rs_data_rows.h"
#include "rs_remainder.h"

namespace vesk {

int32_t checkSuperframe(const uint8_t* superframe, uint32_t codewordCount, uint8_t* correctedData) {
  if (!gfTables) return -1;
  const uint8_t* log = gfLog();
  const uint8_t* antilog = gfAntilog();
  const size_t count = codewordCount;
  const bool inPlace = correctedData == superframe;
  int32_t total = 0;
  size_t done = 0;  // codewords before this one are written
  while (done < count) {
    // The last block of a long superframe overlaps the one before rather than
    // run past the end; its lanes before `done` are ignored.
    const size_t first = count < rsBlockCodewords ? 0 : (done + rsBlockCodewords <= count ? done : count - rsBlockCodewords);
    const size_t end = first + rsBlockCodewords < count ? first + rsBlockCodewords : count;
    alignas(16) uint8_t remainders[rsParityBytes][rsBlockCodewords];
    const uint32_t dirty = blockRemainders(superframe, count, first, remainders);

    uint8_t decoded[rsBlockCodewords][rsCodewordBytes];
    size_t failed = end;
    for (size_t i = done; i < end; ++i) {
      const size_t lane = i - first;
      if (!(dirty >> lane & 1)) continue;
      uint8_t remainder[rsParityBytes];
      for (unsigned n = 0; n < rsParityBytes; ++n) remainder[n] = remainders[n][lane];
      for (size_t k = 0; k < rsCodewordBytes; ++k) decoded[lane][k] = superframe[i + k * count];
      const int32_t corrected = decodeCodeword(decoded[lane], remainder, log, antilog);
      if (corrected < 0) {
        failed = i;
        break;
      }
      total += corrected;
    }

    // Every codeword before the failing one is written, none from it on.
    if (!inPlace && failed > done) copyDataRows(superframe, count, done, failed, correctedData);
    for (size_t i = done; i < failed; ++i) {
      const size_t lane = i - first;
      if (!(dirty >> lane & 1)) continue;
      for (size_t k = 0; k < rsDataBytes; ++k) correctedData[i + k * count] = decoded[lane][k];
    }
    if (failed < end) return -1;
    done = end;
  }
  return total;
}

}  // namespace vesk
