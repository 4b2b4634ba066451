// Paths on Windows.
#include "platform.h"

namespace platform {

const char pathSeparator = '\\';

}  // namespace platform
