// Binding libraries by file name on Windows.
#include "platform.h"

#include <stdio.h>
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

const char* describeLoaderFailure(char* text, size_t size) {
  const DWORD code = GetLastError();
  const int prefix = snprintf(text, size, "error %lu: ", static_cast<unsigned long>(code));
  if (prefix < 0 || static_cast<size_t>(prefix) >= size) return text;
  char* message = text + prefix;
  // The system's text for the code, in the user's language; it ends in a line
  // break. A code without a text (or one that does not fit) keeps its number alone.
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, message,
                                static_cast<DWORD>(size - static_cast<size_t>(prefix)), nullptr);
  while (length > 0 && (message[length - 1] == '\r' || message[length - 1] == '\n' || message[length - 1] == ' '))
    --length;
  if (length == 0) {
    text[prefix - 2] = '\0';  // "error N"
  } else {
    message[length] = '\0';
  }
  return text;
}

}  // namespace platform
