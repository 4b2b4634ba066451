// The operating-system layer: the only code that knows whether it runs on Windows
// (Win32 calls) or Linux (their nearest native equivalents).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// --- Memory -------------------------------------------------------------------
// A page-granular, read-write, zero-filled block from the operating system
// (VirtualAlloc MEM_RESERVE|MEM_COMMIT / anonymous mmap). nullptr on failure.
void* allocatePages(size_t bytes);
// Returns a block of allocatePages; `bytes` is the size it was allocated with
// (Windows releases the whole reservation and ignores it).
void releasePages(void* block, size_t bytes);

// Heap block with the given power-of-two alignment (_aligned_malloc / posix_memalign).
void* allocateAligned(size_t bytes, size_t alignment);
void freeAligned(void* block);

// --- Scheduling and time ------------------------------------------------------
// Windows: SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS).
// Linux: a best-effort raise of the nice value; failure is ignored, never real-time.
void raiseProcessPriority();
// Windows: SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL).
// Linux: best effort as above.
void raiseThreadPriority();
void sleepMilliseconds(unsigned milliseconds);
// Processors this process may run on, at least 1: the set it is bound to
// (GetProcessAffinityMask / sched_getaffinity), so that `taskset` is respected.
unsigned processorCount();

// High-resolution counter (QueryPerformanceCounter / CLOCK_MONOTONIC in ns).
int64_t counterFrequency();
int64_t counterNow();

// --- Dynamic libraries --------------------------------------------------------
// File names of the two decoder libraries on this platform.
extern const char* const libraryUnderTestFileName;  // viterbi.dll / libviterbi.so
extern const char* const referenceLibraryFileName;  // viterbi_vesk.dll / libviterbi_vesk.so

using LibraryHandle = void*;
// LoadLibraryA. On Linux the executable's own folder is searched first, then the
// ordinary dlopen search. nullptr when it cannot be loaded.
LibraryHandle loadLibrary(const char* fileName);
// GetProcAddress / dlsym; nullptr when the entry point is missing.
void* findEntryPoint(LibraryHandle library, const char* name);
void releaseLibrary(LibraryHandle library);

// --- Environment --------------------------------------------------------------
// All three follow GetEnvironmentVariableA: the value's length when it fits in
// `size` bytes with its terminator; otherwise the size it would need (terminator
// included), buffer unspecified; 0 when the variable is missing or empty.
uint32_t readEnvironment(const char* name, char* buffer, uint32_t size);
// The user's local application-data folder: "LOCALAPPDATA". On Linux, when that is
// unset or empty, $XDG_CONFIG_HOME if set and non-empty, else $HOME/.config.
uint32_t readLocalAppData(char* buffer, uint32_t size);
// "PROCESSOR_IDENTIFIER", "PROCESSOR_LEVEL", "PROCESSOR_REVISION". On Linux an unset
// variable is answered from CPUID in the form Windows gives it.
uint32_t readProcessorFact(const char* name, char* buffer, uint32_t size);
// Sets a variable of this process (SetEnvironmentVariableA / setenv); a null
// value removes it. For tests.
void writeEnvironment(const char* name, const char* value);

// --- Files and folders ---------------------------------------------------------
extern const char pathSeparator;  // '\\' / '/'

// Looks up one path (FindFirstFileA + FindClose / stat).
enum class EntryKind { missing, notFolder, folder };
EntryKind lookUpEntry(const char* path);
// SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL); nothing on Linux. Result ignored.
void setNormalAttributes(const char* path);

}  // namespace platform
