// Folder lookup and attributes on Windows, for the benchmark's selection folder.
#include "platform.h"

#include <stdlib.h>
#include <windows.h>

#include "wide_path_win32.h"

namespace platform {

EntryKind lookUpEntry(const char* path) {
  wchar_t* wide = widePath(path);
  if (!wide) return EntryKind::missing;
  WIN32_FIND_DATAW found;
  // Reads the folder's entry without opening the file itself, so one that another program holds
  // locked is still found.
  HANDLE search = FindFirstFileW(wide, &found);
  free(wide);
  if (search == INVALID_HANDLE_VALUE) return EntryKind::missing;
  FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::folder : EntryKind::notFolder;
}

void setNormalAttributes(const char* path) {
  wchar_t* wide = widePath(path);
  // Replaces the settable attributes together, so read-only and hidden both go; a failure is not
  // reported.
  if (wide) SetFileAttributesW(wide, FILE_ATTRIBUTE_NORMAL);
  free(wide);
}

// Creates nothing; false tells the caller there is no FIFO.
bool makeFifo(const char*) { return false; }

}  // namespace platform
