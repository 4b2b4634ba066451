// A thread with a stack of a given size, the resident memory and the processors
// this process may run on, on Linux.
#include "platform.h"

#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <unistd.h>

namespace platform {

namespace {
// Runs a function on a thread with a chosen stack size, and reads memory and processor figures
// from the kernel. Call carries the function and its argument through the single pointer
// pthread_create passes on, and start unpacks it on the new thread.
struct Call {
  void (*fn)(void*);
  void* arg;
};
void* start(void* call) {
  const Call* c = static_cast<const Call*>(call);
  c->fn(c->arg);
  return nullptr;
}
}  // namespace

bool runOnNewThread(size_t stackBytes, void (*fn)(void*), void* arg) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  const size_t pageBytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  stackBytes = (stackBytes + pageBytes - 1) / pageBytes * pageBytes;
  // No smaller stack than the system makes at all (128 KiB on AArch64 Linux).
  const size_t leastStack = static_cast<size_t>(PTHREAD_STACK_MIN);
  if (stackBytes < leastStack) stackBytes = leastStack;
  Call call{fn, arg};
  pthread_t thread;
  const bool made = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                    pthread_create(&thread, &attributes, start, &call) == 0;
  pthread_attr_destroy(&attributes);
  if (!made) return false;
  pthread_join(thread, nullptr);
  return true;
}

size_t residentMemoryBytes() {
  FILE* statm = fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  unsigned long total = 0, resident = 0;
  const int read = fscanf(statm, "%lu %lu", &total, &resident);
  fclose(statm);
  return read == 2 ? resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

unsigned processorCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace platform
