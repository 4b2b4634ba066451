// DllMain of a decoder library: forwards the process notifications.
#include "library_entry.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return onProcessAttach() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      onProcessDetach();
      return TRUE;
    default:  // thread attach and detach: nothing to do
      return TRUE;
  }
}
