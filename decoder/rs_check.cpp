// Placeholder until the superframe check lands: every superframe is refused.
#include "rs_check.h"

namespace vesk {

int32_t checkSuperframe(const uint8_t*, uint32_t, uint8_t*) { return -1; }

}  // namespace vesk
