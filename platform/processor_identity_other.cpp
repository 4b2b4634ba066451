// A processor family this system has no means to identify: every fact is missing.
#include "processor_identity.h"

namespace platform {

bool describeProcessorFact(const char*, char*, size_t) { return false; }

}  // namespace platform
