// Per-thread values on Linux: pthread keys, whose destructors release a thread's
// value when it ends.
#include "platform.h"

#include <pthread.h>

namespace platform {

bool createThreadSlot(ThreadSlot& slot, void (*release)(void*)) {
  pthread_key_t key;
  if (pthread_key_create(&key, release) != 0) return false;
  slot = key;
  return true;
}

void* threadSlotValue(ThreadSlot slot) { return pthread_getspecific(static_cast<pthread_key_t>(slot)); }

bool setThreadSlotValue(ThreadSlot slot, void* value) {
  return pthread_setspecific(static_cast<pthread_key_t>(slot), value) == 0;
}

void deleteThreadSlot(ThreadSlot slot) { pthread_key_delete(static_cast<pthread_key_t>(slot)); }

void releaseThreadValues() {}

}  // namespace platform
