// The console's control events on Windows: the cleanup on the thread the system
// starts for the event, then the end of the process, as the system's handler ends it.
#include "platform.h"

#include <stdlib.h>
#include <windows.h>

#include "wide_path_win32.h"

namespace platform {

namespace {

void (*cleanupAction)() = nullptr;
bool cleanupRan = false;
SRWLOCK cleanupLock = SRWLOCK_INIT;

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // Kept once taken: no thread of the program changes what the cleanup put right
      // before the process ends.
      AcquireSRWLockExclusive(&cleanupLock);
      if (!cleanupRan) {
        cleanupRan = true;
        if (cleanupAction) cleanupAction();
      }
      // The status the system's own handler ends a process with (Wine's gives 0).
      ExitProcess(STATUS_CONTROL_C_EXIT);
    default:
      return FALSE;
  }
}

}  // namespace

void setInterruptionCleanup(void (*cleanup)()) {
  cleanupAction = cleanup;
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void holdInterruptions() { AcquireSRWLockExclusive(&cleanupLock); }

void releaseInterruptions() { ReleaseSRWLockExclusive(&cleanupLock); }

bool writeFirstByte(const char* path, unsigned char byte) {
  wchar_t* wide = widePath(path);
  if (!wide) return false;
  HANDLE handle = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  free(wide);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  DWORD written = 0;
  const bool ok = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
                  (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                  WriteFile(handle, &byte, 1, &written, nullptr) && written == 1;
  CloseHandle(handle);
  return ok;
}

}  // namespace platform
