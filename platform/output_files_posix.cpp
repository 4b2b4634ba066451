// Output files written whole on Linux: a new file in the target's folder, flushed to
// disk and renamed over the target.
#include "platform.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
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

// Makes `temporary`, whose name ends in six X, where nothing is, as mkstemp does, but
// with the given mode: for 0666 the kernel applies the umask (and a folder's default
// ACL) as it does for any file a program creates, and the umask need not be read.
int createNew(char* temporary, mode_t mode) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  char* name = temporary + strlen(temporary) - 6;
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t state = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                   (static_cast<uint64_t>(getpid()) << 12);
  for (int attempt = 0; attempt < 100; ++attempt) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    uint64_t value = state >> 16;
    for (int k = 0; k < 6; ++k, value /= 62) name[k] = letters[value % 62];
    const int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// A replaced file's owner, group and mode go to the new file before a byte is in
// it. Giving a file to another owner takes privileges, and to another group the
// user's membership of it: what cannot be kept is left as created. The set-user
// and set-group bits are kept only with the owner and group they belong to.
void takeOver(int fd, const struct stat& replaced) {
  mode_t mode = replaced.st_mode & 07777;
  if (fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    const int groupKept = fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
    static_cast<void>(groupKept);
  }
  fchmod(fd, mode);
}

// Flushes the folder of `path` to disk, so that a rename in it outlasts a crash.
// A failure here loses no file: the new one is on disk whole already, and a crash
// leaves the earlier file or this one.
void flushFolderOf(const char* path) {
  char folder[outputPathSize];
  const char* slash = strrchr(path, '/');
  size_t length = slash ? static_cast<size_t>(slash - path) : 0;
  if (length == 0) {
    strcpy(folder, slash ? "/" : ".");
  } else {
    memcpy(folder, path, length);
    folder[length] = '\0';
  }
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

int beginOutput(const char* path, OutputFile& output) {
  output.file = nullptr;
  output.inPlace = false;
  output.slot = -1;
  output.temporary[0] = '\0';
  if (!copyPath(output.target, path)) return 1;
  struct stat entry;
  const bool replacing = stat(path, &entry) == 0;
  if (replacing) {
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
  // between the two and leaves the file behind. One that replaces a file is the
  // owner's alone until it has that file's owner and mode.
  holdInterruptions();
  const int fd = createNew(output.temporary, replacing ? 0600 : 0666);
  if (fd >= 0) {
    memcpy(slotPaths[slot], output.temporary, strlen(output.temporary) + 1);
    slotUsed[slot] = 1;
    output.slot = slot;
  }
  releaseInterruptions();
  if (fd < 0) return 1;
  if (replacing) takeOver(fd, entry);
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
  // On disk before it takes the target's name: after a crash the target is then
  // the earlier file or the new one, whole, never an empty or partial one.
  if (!output.inPlace) written = written && fsync(fileno(output.file)) == 0;
  written = fclose(output.file) == 0 && written;
  output.file = nullptr;
  if (output.inPlace) return written ? 0 : 1;
  holdInterruptions();
  if (written) written = rename(output.temporary, output.target) == 0;
  if (!written) unlink(output.temporary);
  dropSlot(output);
  releaseInterruptions();
  if (written) flushFolderOf(output.temporary);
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
