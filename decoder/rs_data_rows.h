// Copying the data rows of a block of superframe codewords unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk {

// Copies the 110 data bytes of codewords [begin, end) (at most one block of 16)
// of a superframe of codewordCount codewords from superframe to correctedData,
// at their interleaved offsets.
void copyDataRows(const uint8_t* superframe, size_t codewordCount, size_t begin, size_t end,
                  uint8_t* correctedData);

}  // namespace vesk
