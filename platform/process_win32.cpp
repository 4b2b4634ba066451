// The process priority on Windows, raised by the libraries when they are loaded.
#include "platform.h"

#include <windows.h>

namespace platform {

void raiseProcessPriority() { SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS); }

}  // namespace platform
