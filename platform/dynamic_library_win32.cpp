// Binding libraries by file name on Windows.
#include "platform.h"

#include <windows.h>

namespace platform {

// Thin layer over the Win32 loader: a handle from loadLibrary serves findEntryPoint until
// releaseLibrary, and the pointers found through it are valid only while the library stays loaded.
const char* const libraryUnderTestFileName = "viterbi.dll";
const char* const referenceLibraryFileName = "viterbi_vesk.dll";

LibraryHandle loadLibrary(const char* fileName) { return LoadLibraryA(fileName); }

void* findEntryPoint(LibraryHandle library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void releaseLibrary(LibraryHandle library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace platform
