// Output files written whole on Windows: a new file beside the target, flushed to
// disk and moved over it with MoveFileExW. Every path goes through widePath, so
// that it may be longer than MAX_PATH.
#include "platform.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "wide_path_win32.h"

namespace platform {

namespace {

// The new files not yet moved and their targets, as full wide paths (heap blocks),
// for finishOutput and the interruption cleanup. Changed only while interruptions
// are held.
constexpr int slotCount = 4;
wchar_t* slotTemporaries[slotCount];
wchar_t* slotTargets[slotCount];
volatile LONG slotUsed[slotCount];

enum class Existing { none, regular, other };

struct Identity {
  DWORD volume, high, low;
};

// Opens an existing entry only to look at it; never waits on it.
HANDLE openToLookAt(const wchar_t* path) {
  return CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool identityOf(HANDLE handle, Identity& identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) return false;
  identity = Identity{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
  return true;
}

bool sameIdentity(const Identity& a, const Identity& b) {
  return a.volume == b.volume && a.high == b.high && a.low == b.low;
}

bool isStandardStreamFile(const Identity& identity) {
  const DWORD streams[2] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (DWORD stream : streams) {
    HANDLE handle = GetStdHandle(stream);
    Identity other;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK &&
        identityOf(handle, other) && sameIdentity(identity, other))
      return true;
  }
  return false;
}

Existing lookAt(const wchar_t* path) {
  if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
    // A device such as NUL or CON has no attributes but opens.
    HANDLE handle = openToLookAt(path);
    if (handle == INVALID_HANDLE_VALUE) return Existing::none;
    CloseHandle(handle);
    return Existing::other;
  }
  HANDLE handle = openToLookAt(path);
  if (handle == INVALID_HANDLE_VALUE) return Existing::other;
  BY_HANDLE_FILE_INFORMATION information;
  Existing kind = Existing::other;
  Identity identity;
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && identityOf(handle, identity) &&
      !isStandardStreamFile(identity))
    kind = Existing::regular;
  CloseHandle(handle);
  return kind;
}

// "<target>.<process>-<n>.tmp", made only where nothing is; its handle, or
// INVALID_HANDLE_VALUE with `temporary` freed.
HANDLE createBeside(const wchar_t* target, wchar_t*& temporary) {
  const size_t length = wcslen(target);
  constexpr size_t suffixSize = 32;
  temporary = static_cast<wchar_t*>(malloc((length + suffixSize) * sizeof(wchar_t)));
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (unsigned n = 0; temporary && n < 100 && handle == INVALID_HANDLE_VALUE; ++n) {
    char suffix[suffixSize];
    snprintf(suffix, sizeof suffix, ".%lu-%u.tmp", static_cast<unsigned long>(GetCurrentProcessId()), n);
    memcpy(temporary, target, length * sizeof(wchar_t));
    size_t k = 0;
    for (; suffix[k] != '\0'; ++k) temporary[length + k] = static_cast<wchar_t>(suffix[k]);
    temporary[length + k] = L'\0';
    // Shared for deletion: the interruption cleanup removes it while it is open.
    handle = CreateFileW(temporary, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    free(temporary);
    temporary = nullptr;
  }
  return handle;
}

// Called with interruptions held.
void dropSlot(OutputFile& output) {
  if (output.slot < 0) return;
  InterlockedExchange(&slotUsed[output.slot], 0);
  free(slotTemporaries[output.slot]);
  free(slotTargets[output.slot]);
  slotTemporaries[output.slot] = slotTargets[output.slot] = nullptr;
  output.slot = -1;
}

}  // namespace

int beginOutput(const char* path, OutputFile& output) {
  output.file = nullptr;
  output.inPlace = false;
  output.slot = -1;
  output.temporary[0] = '\0';
  if (strlen(path) >= outputPathSize) return 1;
  strcpy(output.target, path);
  wchar_t* target = widePath(path);
  if (!target) return 1;
  const Existing existing = lookAt(target);
  if (existing == Existing::other) {
    output.file = _wfopen(target, L"ab");
    free(target);
    output.inPlace = output.file != nullptr;
    return output.file ? 0 : 1;
  }

  int slot = 0;
  while (slot < slotCount && slotUsed[slot]) ++slot;
  if (slot == slotCount) {
    free(target);
    return 1;
  }
  wchar_t* temporary = nullptr;
  holdInterruptions();
  HANDLE handle = createBeside(target, temporary);
  if (handle != INVALID_HANDLE_VALUE) {
    slotTemporaries[slot] = temporary;
    slotTargets[slot] = target;
    InterlockedExchange(&slotUsed[slot], 1);
    output.slot = slot;
  }
  releaseInterruptions();
  if (handle == INVALID_HANDLE_VALUE) {
    free(target);
    return 1;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) CloseHandle(handle);
  output.file = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
  if (!output.file) {
    if (fd >= 0) _close(fd);
    abandonOutput(output);
    return 1;
  }
  return 0;
}

int finishOutput(OutputFile& output) {
  bool written = fflush(output.file) == 0 && !ferror(output.file);
  // On disk before it takes the target's name: after a crash the target is then
  // the earlier file or the new one, whole, never an empty or partial one.
  if (!output.inPlace)
    written = written && FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(output.file)))) != 0;
  written = fclose(output.file) == 0 && written;
  output.file = nullptr;
  if (output.inPlace) return written ? 0 : 1;
  holdInterruptions();
  // MOVEFILE_WRITE_THROUGH: returns once the move itself is on disk.
  if (written)
    written = MoveFileExW(slotTemporaries[output.slot], slotTargets[output.slot],
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!written) DeleteFileW(slotTemporaries[output.slot]);
  dropSlot(output);
  releaseInterruptions();
  return written ? 0 : 1;
}

void abandonOutput(OutputFile& output) {
  if (output.file) fclose(output.file);
  output.file = nullptr;
  if (output.inPlace) return;
  holdInterruptions();
  if (output.slot >= 0) DeleteFileW(slotTemporaries[output.slot]);
  dropSlot(output);
  releaseInterruptions();
}

void removeUnfinishedOutputs() {
  for (int slot = 0; slot < slotCount; ++slot)
    if (slotUsed[slot]) DeleteFileW(slotTemporaries[slot]);
}

bool sameFile(const char* a, const char* b) {
  wchar_t* fullA = widePath(a);
  wchar_t* fullB = widePath(b);
  HANDLE first = fullA ? openToLookAt(fullA) : INVALID_HANDLE_VALUE;
  HANDLE second = fullB ? openToLookAt(fullB) : INVALID_HANDLE_VALUE;
  Identity one, other;
  const bool firstKnown = first != INVALID_HANDLE_VALUE && identityOf(first, one);
  const bool secondKnown = second != INVALID_HANDLE_VALUE && identityOf(second, other);
  if (first != INVALID_HANDLE_VALUE) CloseHandle(first);
  if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
  bool same;
  if (firstKnown && secondKnown)
    same = sameIdentity(one, other);
  else if (!fullA || !fullB)
    same = strcmp(a, b) == 0;
  else
    same = lstrcmpiW(fullA, fullB) == 0;
  free(fullA);
  free(fullB);
  return same;
}

}  // namespace platform
