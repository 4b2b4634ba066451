// Folder lookup and regular-file opening on Linux; there are no attributes to
// normalise.
#include "platform.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

const char pathSeparator = '/';

EntryKind lookUpEntry(const char* path) {
  struct stat entry;
  if (stat(path, &entry) != 0) return EntryKind::missing;
  return S_ISDIR(entry.st_mode) ? EntryKind::folder : EntryKind::notFolder;
}

void setNormalAttributes(const char*) {}

FILE* openRegularFile(const char* path, const char* mode) {
  const bool update = strchr(mode, '+') != nullptr;
  // Without O_NONBLOCK, opening a FIFO waits for a writer; a FIFO opened for
  // reading and writing would then wait in the first read.
  const int fd = open(path, (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat entry;
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &entry) != 0 || !S_ISREG(entry.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, mode);
  if (!file) close(fd);
  return file;
}

bool makeFifo(const char* path) { return mkfifo(path, 0600) == 0; }

}  // namespace platform
