// Paths and regular-file opening on Windows.
#include "platform.h"

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "wide_path_win32.h"

namespace platform {

const char pathSeparator = '\\';

FILE* openRegularFile(const char* path, const char* mode) {
  const bool update = strchr(mode, '+') != nullptr;
  // The sharing of fopen; opening never waits, and a pipe, a device or a
  // folder is recognised before any byte is read.
  wchar_t* wide = widePath(path);
  if (!wide) return nullptr;
  HANDLE handle = CreateFileW(wide, GENERIC_READ | (update ? GENERIC_WRITE : 0), FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  free(wide);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(handle);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), (update ? _O_RDWR : _O_RDONLY) | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FILE* file = _fdopen(fd, mode);
  if (!file) _close(fd);  // closes the handle too
  return file;
}

}  // namespace platform
