// Binding libraries by file name on Linux: the executable's folder first, as the
// Windows loader does, then the ordinary dlopen search.
#include "platform.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace platform {

const char* const libraryUnderTestFileName = "libviterbi.so";
const char* const referenceLibraryFileName = "libviterbi_vesk.so";

namespace {

// Full path of fileName in the executable's folder; false when it does not fit.
bool besideExecutable(const char* fileName, char* path, size_t size) {
  ssize_t length = readlink("/proc/self/exe", path, size - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  char* slash = strrchr(path, '/');
  if (!slash) return false;
  size_t folderLength = static_cast<size_t>(slash - path) + 1;
  size_t nameLength = strlen(fileName);
  if (folderLength + nameLength + 1 > size) return false;
  memcpy(slash + 1, fileName, nameLength + 1);
  return true;
}

}  // namespace

LibraryHandle loadLibrary(const char* fileName) {
  char path[PATH_MAX];
  if (strchr(fileName, '/') == nullptr && besideExecutable(fileName, path, sizeof path) &&
      access(path, F_OK) == 0) {
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
  }
  return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

void* findEntryPoint(LibraryHandle library, const char* name) { return dlsym(library, name); }

void releaseLibrary(LibraryHandle library) { dlclose(library); }

const char* describeLoaderFailure(char* text, size_t size) {
  // dlerror's message names the file and what failed: the file not found, not a
  // library of this machine, a library it needs missing, a symbol undefined.
  const char* reason = dlerror();
  snprintf(text, size, "%s", reason ? reason : "the loader gave no reason");
  return text;
}

}  // namespace platform
