// The process priority on Linux, raised by the libraries when they are loaded.
// Raising it needs privileges a user may lack; it is best effort and never a
// real-time class.
#include "platform.h"

#include <sys/resource.h>

namespace platform {

namespace {
// The nearest nice value to HIGH_PRIORITY_CLASS.
constexpr int processNice = -10;
}  // namespace

void raiseProcessPriority() { (void)setpriority(PRIO_PROCESS, 0, processNice); }

}  // namespace platform
