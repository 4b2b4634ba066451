// Reed-Solomon RS(120,110) check and correction of DAB+ audio superframes.
#pragma once

#include <cstdint>

namespace vesk {

// See RScheckSuperframe in viterbi_vesk.h. Returns -1 without writing when the
// library holds no field tables.
int32_t checkSuperframe(const uint8_t* superframe, uint32_t codewordCount, uint8_t* correctedData);

}  // namespace vesk
