// Paths and regular-file opening on Linux.
#include "platform.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

const char pathSeparator = '/';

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

}  // namespace platform
