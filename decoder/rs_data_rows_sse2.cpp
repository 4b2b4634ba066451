// Data rows of a whole block as one SSE2 move each; a partial block byte by byte.
#include "rs_data_rows.h"

#include <string.h>

#include "sse2_intrinsics.h"
#include "rs_code.h"
#include "rs_remainder.h"

namespace vesk {

void copyDataRows(const uint8_t* superframe, size_t codewordCount, size_t begin, size_t end,
                  uint8_t* correctedData) {
  const size_t width = end - begin;
  for (size_t k = 0; k < rsDataBytes; ++k) {
    const size_t offset = begin + k * codewordCount;
    if (width == rsBlockCodewords)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(correctedData + offset),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(superframe + offset)));
    else
      memcpy(correctedData + offset, superframe + offset, width);
  }
}

}  // namespace vesk
