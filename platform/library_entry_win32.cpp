// DllMain of a decoder library: forwards the process notifications, and releases
// an ending thread's per-thread values.
#include "library_entry.h"
#include "platform.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return onProcessAttach() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      onProcessDetach();
      return TRUE;
    case DLL_THREAD_DETACH:
      platform::releaseThreadValues();
      return TRUE;
    default:  // thread attach: nothing to do; a thread's values are made on first use
      return TRUE;
  }
}
