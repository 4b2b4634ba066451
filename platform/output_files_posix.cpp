// Output files written whole on Linux: mkstemp in the target's folder, rename over
// the target.
#include "platform.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The new files not yet renamed, for the interruption cleanup: fixed storage, so
// that a signal handler can walk it.
constexpr int slotCount = 4;
char slotPaths[slotCount][outputPathSize];
volatile sig_atomic_t slotUsed[slotCount];

bool copyPath(char* to, const char* from) {
  size_t length = strlen(from);
  if (length >= outputPathSize) return false;
  memcpy(to, from, length + 1);
  return true;
}

// "folder/name" with the folder resolved; false when the folder cannot be.
bool fullPath(const char* path, char* full) {
  const char* slash = strrchr(path, '/');
  char folder[outputPathSize];
  const char* name = path;
  if (!slash) {
    strcpy(folder, ".");
  } else {
    size_t length = static_cast<size_t>(slash - path);
    if (length >= outputPathSize) return false;
    memcpy(folder, path, length);
    folder[length] = '\0';
    if (length == 0) strcpy(folder, "/");
    name = slash + 1;
  }
  char resolved[PATH_MAX];
  if (!realpath(folder, resolved)) return false;
  int written = snprintf(full, outputPathSize, "%s/%s", strcmp(resolved, "/") == 0 ? "" : resolved, name);
  return written > 0 && static_cast<size_t>(written) < outputPathSize;
}

bool isStandardStreamFile(const struct stat& entry) {
  for (int fd = 1; fd <= 2; ++fd) {
    struct stat stream;
    if (fstat(fd, &stream) == 0 && stream.st_dev == entry.st_dev && stream.st_ino == entry.st_ino) return true;
  }
  return false;
}

int openInPlace(const char* path, OutputFile& output) {
  // No O_CREAT and no O_TRUNC: what is there is only written to.
  const int fd = open(path, O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return 1;
  output.file = fdopen(fd, "ab");
  if (!output.file) {
    close(fd);
    return 1;
  }
  output.inPlace = true;
  return 0;
}

void dropSlot(OutputFile& output) {
  if (output.slot >= 0) slotUsed[output.slot] = 0;
  output.slot = -1;
}

}  // namespace

int beginOutput(const char* path, OutputFile& output) {
  output.file = nullptr;
  output.inPlace = false;
  output.slot = -1;
  output.temporary[0] = '\0';
  if (!copyPath(output.target, path)) return 1;
  struct stat entry;
  if (stat(path, &entry) == 0) {
    if (!S_ISREG(entry.st_mode) || isStandardStreamFile(entry)) return openInPlace(path, output);
    // A link stays a link: the file it names is replaced.
    char resolved[PATH_MAX];
    if (!realpath(path, resolved) || !copyPath(output.target, resolved)) return 1;
  }
  char full[outputPathSize];
  if (!fullPath(output.target, full)) return 1;
  const char* slash = strrchr(full, '/');
  int length = snprintf(output.temporary, outputPathSize, "%.*s/.%s.XXXXXX", static_cast<int>(slash - full), full,
                        slash + 1);
  if (length <= 0 || static_cast<size_t>(length) >= outputPathSize) return 1;

  int slot = 0;
  while (slot < slotCount && slotUsed[slot]) ++slot;
  if (slot == slotCount) return 1;
  // Made and registered with the signals held, so that no interruption falls
  // between the two and leaves the file behind.
  holdInterruptions();
  const int fd = mkstemp(output.temporary);
  if (fd >= 0) {
    memcpy(slotPaths[slot], output.temporary, strlen(output.temporary) + 1);
    slotUsed[slot] = 1;
    output.slot = slot;
  }
  releaseInterruptions();
  if (fd < 0) return 1;
  // mkstemp's file is the owner's alone; a result file gets what fopen would give it.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  output.file = fdopen(fd, "wb");
  if (!output.file) {
    close(fd);
    unlink(output.temporary);
    dropSlot(output);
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
  if (written) written = rename(output.temporary, output.target) == 0;
  if (!written) unlink(output.temporary);
  dropSlot(output);
  releaseInterruptions();
  return written ? 0 : 1;
}

void abandonOutput(OutputFile& output) {
  if (output.file) fclose(output.file);
  output.file = nullptr;
  if (output.inPlace) return;
  holdInterruptions();
  unlink(output.temporary);
  dropSlot(output);
  releaseInterruptions();
}

void removeUnfinishedOutputs() {
  for (int slot = 0; slot < slotCount; ++slot)
    if (slotUsed[slot]) unlink(slotPaths[slot]);
}

bool sameFile(const char* a, const char* b) {
  struct stat first, second;
  const bool firstThere = stat(a, &first) == 0, secondThere = stat(b, &second) == 0;
  if (firstThere && secondThere) return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  if (firstThere != secondThere) return false;
  char fullA[outputPathSize], fullB[outputPathSize];
  if (!fullPath(a, fullA) || !fullPath(b, fullB)) return strcmp(a, b) == 0;
  return strcmp(fullA, fullB) == 0;
}

}  // namespace platform
