// Per-thread values on Windows: TLS slots. Windows has no destructor for them, so
// the library's thread-detach notification releases the ending thread's values;
// it comes for every thread that ends while the library is loaded, including
// threads that started before it was loaded.
#include "platform.h"

#include <windows.h>

namespace platform {

namespace {

struct Slot {
  DWORD index;
  void (*release)(void*);
};
// The slots of this library. Written only while the loader's lock is held (at
// process attach and detach), read at thread detach, which the loader serialises.
constexpr unsigned slotLimit = 4;
Slot slots[slotLimit];
unsigned slotCount = 0;

}  // namespace

bool createThreadSlot(ThreadSlot& slot, void (*release)(void*)) {
  if (slotCount == slotLimit) return false;
  const DWORD index = TlsAlloc();
  if (index == TLS_OUT_OF_INDEXES) return false;
  slots[slotCount++] = {index, release};
  slot = index;
  return true;
}

void* threadSlotValue(ThreadSlot slot) { return TlsGetValue(static_cast<DWORD>(slot)); }

bool setThreadSlotValue(ThreadSlot slot, void* value) { return TlsSetValue(static_cast<DWORD>(slot), value) != 0; }

void deleteThreadSlot(ThreadSlot slot) {
  for (unsigned i = 0; i < slotCount; ++i)
    if (slots[i].index == slot) {
      slots[i] = slots[--slotCount];
      break;
    }
  TlsFree(static_cast<DWORD>(slot));
}

void releaseThreadValues() {
  for (unsigned i = 0; i < slotCount; ++i) {
    void* value = TlsGetValue(slots[i].index);
    if (value) {
      TlsSetValue(slots[i].index, nullptr);
      slots[i].release(value);
    }
  }
}

}  // namespace platform
