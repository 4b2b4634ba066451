// Folder lookup on Linux, for the benchmark's selection folder (there are no
// attributes to normalise), and FIFOs for the tests.
#include "platform.h"

#include <sys/stat.h>

namespace platform {

EntryKind lookUpEntry(const char* path) {
  struct stat entry;
  if (stat(path, &entry) != 0) return EntryKind::missing;
  return S_ISDIR(entry.st_mode) ? EntryKind::folder : EntryKind::notFolder;
}

void setNormalAttributes(const char*) {}

bool makeFifo(const char* path) { return mkfifo(path, 0600) == 0; }

}  // namespace platform
