// Folder lookup and attributes on Windows, for the benchmark's selection folder.
#include "platform.h"

#include <windows.h>

namespace platform {

EntryKind lookUpEntry(const char* path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return EntryKind::missing;
  FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::folder : EntryKind::notFolder;
}

void setNormalAttributes(const char* path) { SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL); }

bool makeFifo(const char*) { return false; }

}  // namespace platform
