// Priorities, sleeping and the monotonic clock on Linux. Raising priority needs
// privileges a user may lack; it is best effort and never a real-time class.
#include "platform.h"

#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {
// The nearest nice values to HIGH_PRIORITY_CLASS and a time-critical thread.
constexpr int processNice = -10;
constexpr int threadNice = -15;
}  // namespace

void raiseProcessPriority() { (void)setpriority(PRIO_PROCESS, 0, processNice); }

// On Linux a nice value belongs to the thread; who = 0 names the calling thread.
void raiseThreadPriority() { (void)setpriority(PRIO_PROCESS, 0, threadNice); }

void sleepMilliseconds(unsigned milliseconds) {
  timespec pause{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0) {
  }
}

unsigned processorCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

int64_t counterFrequency() { return 1000000000; }

int64_t counterNow() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace platform
