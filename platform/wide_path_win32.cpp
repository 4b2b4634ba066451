// Paths beyond MAX_PATH for the wide-character calls of Windows.
#include "wide_path_win32.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

namespace platform {

namespace {

bool startsWith(const wchar_t* text, const wchar_t* prefix) { return wcsncmp(text, prefix, wcslen(prefix)) == 0; }

}  // namespace

wchar_t* widePath(const char* path) {
  const int length = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (length <= 1) return nullptr;
  wchar_t* given = static_cast<wchar_t*>(malloc(static_cast<size_t>(length) * sizeof(wchar_t)));
  if (!given) return nullptr;
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, given, length) != length) {
    free(given);
    return nullptr;
  }
  // Taken as it is by the wide calls: no folder to resolve, nothing to add.
  if (startsWith(given, L"\\\\?\\")) return given;
  // The full path goes behind room for the longest prefix, "\\?\UNC".
  constexpr size_t room = 7;
  const DWORD size = GetFullPathNameW(given, 0, nullptr, nullptr);
  wchar_t* block = size ? static_cast<wchar_t*>(malloc((room + size) * sizeof(wchar_t))) : nullptr;
  const DWORD written = block ? GetFullPathNameW(given, size, block + room, nullptr) : 0;
  free(given);
  if (written == 0 || written >= size) {
    free(block);
    return nullptr;
  }
  wchar_t* full = block + room;
  wchar_t* start = full;
  if (startsWith(full, L"\\\\.\\") || startsWith(full, L"\\\\?\\")) {
    // A device, or a full path of that form already.
  } else if (startsWith(full, L"\\\\")) {
    start = full + 1 - room;  // \\server\share -> \\?\UNC\server\share
    memcpy(start, L"\\\\?\\UNC", room * sizeof(wchar_t));
  } else {
    start = full - 4;
    memcpy(start, L"\\\\?\\", 4 * sizeof(wchar_t));
  }
  memmove(block, start, (wcslen(start) + 1) * sizeof(wchar_t));
  return block;
}

}  // namespace platform
