// Priorities, sleeping and the performance counter on Windows.
#include "platform.h"

#include <windows.h>

namespace platform {

// Passes priority, sleep and counter requests straight to Win32 and ignores a refused priority
// change. The difference of two counterNow values divided by counterFrequency gives seconds.
void raiseProcessPriority() { SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS); }

void raiseThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL); }

void sleepMilliseconds(unsigned milliseconds) { Sleep(milliseconds); }

unsigned processorCount() {
  DWORD_PTR processMask = 0, systemMask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask)) return 1;
  unsigned count = 0;
  // Each pass clears the lowest set bit, so the passes count the processors: 1011 becomes 1010,
  // 1000, 0, giving 3.
  for (; processMask != 0; processMask &= processMask - 1) ++count;
  return count > 0 ? count : 1;
}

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
