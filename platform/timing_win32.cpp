// What the benchmark's timing needs on Windows: the thread priority, sleeping and
// the performance counter.
#include "platform.h"

#include <windows.h>

namespace platform {

void raiseThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL); }

void sleepMilliseconds(unsigned milliseconds) { Sleep(milliseconds); }

int64_t counterFrequency() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

int64_t counterNow() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

}  // namespace platform
