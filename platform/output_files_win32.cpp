// Output files written whole on Windows: a new file beside the target, moved over
// it with MoveFileExA.
#include "platform.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

namespace platform {

namespace {

// The new files not yet moved, for the interruption cleanup.
constexpr int slotCount = 4;
char slotPaths[slotCount][outputPathSize];
volatile LONG slotUsed[slotCount];

enum class Existing { none, regular, other };

struct Identity {
  DWORD volume, high, low;
};

// Opens an existing entry only to look at it; never waits on it.
HANDLE openToLookAt(const char* path) {
  return CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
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

Existing lookAt(const char* path) {
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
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

void dropSlot(OutputFile& output) {
  if (output.slot >= 0) InterlockedExchange(&slotUsed[output.slot], 0);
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
  const Existing existing = lookAt(path);
  if (existing == Existing::other) {
    output.file = fopen(path, "ab");
    output.inPlace = output.file != nullptr;
    return output.file ? 0 : 1;
  }
  char full[MAX_PATH];
  char* name = nullptr;
  DWORD length = GetFullPathNameA(path, sizeof full, full, &name);
  if (length == 0 || length >= sizeof full || !name) return 1;

  int slot = 0;
  while (slot < slotCount && slotUsed[slot]) ++slot;
  if (slot == slotCount) return 1;
  // "<target>.<process>-<n>.tmp" beside the target, made only where nothing is.
  HANDLE handle = INVALID_HANDLE_VALUE;
  holdInterruptions();
  for (unsigned n = 0; n < 100 && handle == INVALID_HANDLE_VALUE; ++n) {
    int written = snprintf(output.temporary, outputPathSize, "%s.%lu-%u.tmp", full,
                           static_cast<unsigned long>(GetCurrentProcessId()), n);
    if (written <= 0 || static_cast<size_t>(written) >= outputPathSize) break;
    // Shared for deletion: the interruption cleanup removes it while it is open.
    handle = CreateFileA(output.temporary, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (handle != INVALID_HANDLE_VALUE) {
    strcpy(slotPaths[slot], output.temporary);
    InterlockedExchange(&slotUsed[slot], 1);
    output.slot = slot;
  }
  releaseInterruptions();
  if (handle == INVALID_HANDLE_VALUE) return 1;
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
  written = fclose(output.file) == 0 && written;
  output.file = nullptr;
  if (output.inPlace) return written ? 0 : 1;
  holdInterruptions();
  if (written)
    written = MoveFileExA(output.temporary, output.target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!written) DeleteFileA(output.temporary);
  dropSlot(output);
  releaseInterruptions();
  return written ? 0 : 1;
}

void abandonOutput(OutputFile& output) {
  if (output.file) fclose(output.file);
  output.file = nullptr;
  if (output.inPlace) return;
  holdInterruptions();
  if (output.temporary[0] != '\0') DeleteFileA(output.temporary);
  dropSlot(output);
  releaseInterruptions();
}

void removeUnfinishedOutputs() {
  for (int slot = 0; slot < slotCount; ++slot)
    if (slotUsed[slot]) DeleteFileA(slotPaths[slot]);
}

bool sameFile(const char* a, const char* b) {
  HANDLE first = openToLookAt(a), second = openToLookAt(b);
  Identity one, other;
  const bool firstKnown = first != INVALID_HANDLE_VALUE && identityOf(first, one);
  const bool secondKnown = second != INVALID_HANDLE_VALUE && identityOf(second, other);
  if (first != INVALID_HANDLE_VALUE) CloseHandle(first);
  if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
  if (firstKnown && secondKnown) return sameIdentity(one, other);
  char fullA[MAX_PATH], fullB[MAX_PATH];
  DWORD lengthA = GetFullPathNameA(a, sizeof fullA, fullA, nullptr);
  DWORD lengthB = GetFullPathNameA(b, sizeof fullB, fullB, nullptr);
  if (lengthA == 0 || lengthA >= sizeof fullA || lengthB == 0 || lengthB >= sizeof fullB) return strcmp(a, b) == 0;
  return lstrcmpiA(fullA, fullB) == 0;
}

}  // namespace platform
