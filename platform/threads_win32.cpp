// A thread with a stack of a given size, the working set and the processors this
// process may run on, on Windows.
#include "platform.h"

#include <windows.h>
// After windows.h. K32GetProcessMemoryInfo is psapi's call as kernel32 exports it
// (Windows 7 on), so nothing else is linked.
#include <psapi.h>

namespace platform {

namespace {
struct Call {
  void (*fn)(void*);
  void* arg;
};
DWORD WINAPI start(LPVOID call) {
  const Call* c = static_cast<const Call*>(call);
  c->fn(c->arg);
  return 0;
}
}  // namespace

bool runOnNewThread(size_t stackBytes, void (*fn)(void*), void* arg) {
  Call call{fn, arg};
  HANDLE thread = CreateThread(nullptr, stackBytes, start, &call, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) return false;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return true;
}

size_t residentMemoryBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
}

unsigned processorCount() {
  DWORD_PTR processMask = 0, systemMask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask)) return 1;
  unsigned count = 0;
  for (; processMask != 0; processMask &= processMask - 1) ++count;
  return count > 0 ? count : 1;
}

}  // namespace platform
