// What the benchmark's timing needs on Linux: the thread priority (best effort,
// never a real-time class), sleeping and the monotonic clock.
#include "platform.h"

#include <sys/resource.h>
#include <time.h>

namespace platform {

namespace {
// The nearest nice value to a time-critical thread.
constexpr int threadNice = -15;
}  // namespace

// On Linux a nice value belongs to the thread; who = 0 names the calling thread.
void raiseThreadPriority() { (void)setpriority(PRIO_PROCESS, 0, threadNice); }

void sleepMilliseconds(unsigned milliseconds) {
  timespec pause{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0) {
  }
}

int64_t counterFrequency() { return 1000000000; }

int64_t counterNow() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace platform
