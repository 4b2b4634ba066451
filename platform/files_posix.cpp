// Paths on Linux.
#include "platform.h"

namespace platform {

const char pathSeparator = '/';

}  // namespace platform
