// Decoding of one RS(120,110) codeword whose remainder is not zero.
#pragma once

#include <cstdint>

#include "rs_code.h"

namespace vesk {

// codeword: the 120 received bytes, r_0 (coefficient of x^119) first; corrected
// in place. remainder: its remainder modulo g(x), remainder[n] the coefficient of
// x^n. log, antilog: the field tables.
// Returns the number of corrected bytes, 0..5 (0 only for a zero remainder), or
// -1 when the word is beyond repair: its locator does not describe at most five
// errors inside the codeword. On -1 the bytes are unchanged.
int32_t decodeCodeword(uint8_t codeword[rsCodewordBytes], const uint8_t remainder[rsParityBytes],
                       const uint8_t* log, const uint8_t* antilog);

}  // namespace vesk
