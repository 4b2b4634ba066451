// The operating-system layer: the only code that knows whether it runs on Windows
// (Win32 calls) or Linux (their nearest native equivalents).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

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

// --- Per-thread values ----------------------------------------------------------
// One pointer per thread under one slot, read and written without a lock
// (TlsAlloc / pthread_key_create). When a thread whose value is not null ends,
// `release` is called with its value on that thread: on Windows from the
// library's thread-detach notification (also for threads that started before the
// library was loaded), on Linux by the key's destructor. Each shared library may
// hold a few slots.
using ThreadSlot = unsigned long;
// false when no slot can be had.
bool createThreadSlot(ThreadSlot& slot, void (*release)(void* value));
void* threadSlotValue(ThreadSlot slot);
bool setThreadSlotValue(ThreadSlot slot, void* value);
// Gives the slot back; no value is released (the library keeps its own record of
// the values, to give them back itself). No release call begins in the library
// after this.
void deleteThreadSlot(ThreadSlot slot);
// Windows: the thread-detach notification of a library calls this; it releases
// the ending thread's values of every slot of that library. Nothing on Linux.
void releaseThreadValues();

// --- Threads and memory use, for tests ------------------------------------------
// Runs fn(arg) on a new thread whose stack is `stackBytes` (rounded up to what the
// system allows) and waits for it to end. false when no such thread can be made.
bool runOnNewThread(size_t stackBytes, void (*fn)(void*), void* arg);
// This process's resident memory in bytes (working set / VmRSS); 0 when unknown.
size_t residentMemoryBytes();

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
// Why this thread's last loadLibrary or findEntryPoint returned nullptr, in the
// loader's words, into text (size bytes, terminated, cut to fit): dlerror's
// message on Linux; on Windows "error N: " and GetLastError's system message.
// Call it before anything else that may set the error. Returns text.
const char* describeLoaderFailure(char* text, size_t size);

// --- Environment --------------------------------------------------------------
// All three follow GetEnvironmentVariableA: the value's length when it fits in
// `size` bytes with its terminator; otherwise the size it would need (terminator
// included), buffer unspecified; 0 when the variable is missing or empty.
uint32_t readEnvironment(const char* name, char* buffer, uint32_t size);
// The user's local application-data folder: "LOCALAPPDATA". On Linux, when that is
// unset or empty, $XDG_CONFIG_HOME if set and non-empty, else $HOME/.config.
uint32_t readLocalAppData(char* buffer, uint32_t size);
// "PROCESSOR_IDENTIFIER", "PROCESSOR_LEVEL", "PROCESSOR_REVISION". On Linux an unset
// variable is answered from the processor: from CPUID on x86, in the form Windows
// gives it; from /proc/cpuinfo on ARM (processor_identity.h).
uint32_t readProcessorFact(const char* name, char* buffer, uint32_t size);
// Sets a variable of this process (SetEnvironmentVariableA / setenv); a null
// value removes it. For tests.
void writeEnvironment(const char* name, const char* value);

// --- Files and folders ---------------------------------------------------------
extern const char pathSeparator;  // '\\' / '/'
// On Windows the paths of these, and of writeFirstByte below, are taken in the
// ANSI code page and handed to the wide-character calls as full \\?\ paths, so
// that they may be longer than MAX_PATH.

// Looks up one path (FindFirstFileW + FindClose / stat).
enum class EntryKind { missing, notFolder, folder };
EntryKind lookUpEntry(const char* path);
// SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL); nothing on Linux. Result ignored.
void setNormalAttributes(const char* path);
// fopen of an existing regular file, mode "rb" or "rb+"; nullptr for anything
// else there (a FIFO, a device, a folder, a missing entry), without waiting for
// it: opened without blocking and checked before any byte is read (open with
// O_NONBLOCK + fstat / CreateFileW + GetFileType). Never creates a file.
FILE* openRegularFile(const char* path, const char* mode);
// Makes a FIFO at path (mkfifo); false where the system has none (Windows). For tests.
bool makeFifo(const char* path);


// --- Standard streams -----------------------------------------------------------
// Opens the null device on each of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later takes the place of one (a table printed on
// standard output would otherwise land in it). Call first thing in main.
void openMissingStandardStreams();

// --- Output files written whole ---------------------------------------------------
// A result file that appears complete or not at all: the bytes go to a new file in
// the target's folder, flushed to disk (fsync / FlushFileBuffers) and renamed over
// the target only when all of them are written (rename, then fsync of the folder /
// MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), so that
// after a crash the target is the earlier file or the new one, whole. Linux: the
// new file has the replaced one's mode, and its owner and group where the user may
// give them; a file that replaces none gets 0666 less the umask, which stays as it
// is. Windows: paths may be longer than MAX_PATH. A target that exists and
// is no regular file (a device, a FIFO, /dev/stdout, the file standard output or
// standard error is written to) is written in place, appended to, and never
// renamed over or removed. A symbolic link to a regular file stays: the file it
// names is replaced.
constexpr size_t outputPathSize = 1024;
struct OutputFile {
  FILE* file;  // where to write
  bool inPlace;
  int slot;    // of the new file among those removeUnfinishedOutputs removes; -1 none
  char target[outputPathSize];
  char temporary[outputPathSize];  // Linux: the new file (Windows keeps its own, wide)
};
// Returns 0 with output.file open; 1 when the target's folder cannot take a new
// file (or the target cannot be opened in place, or a path is too long).
int beginOutput(const char* path, OutputFile& output);
// Closes the file and renames the new file over the target. Returns 0 when every
// byte reached the target; 1 when not (the new file is removed, the target is as
// it was, apart from what was written to one that is written in place).
int finishOutput(OutputFile& output);
// Closes the file and removes the new one; a target written in place is only closed.
void abandonOutput(OutputFile& output);
// Removes every new file not yet renamed over its target. Safe inside the
// interruption cleanup below.
void removeUnfinishedOutputs();
// Whether two paths name the same file: the same file (device and inode / volume
// and file index) where both exist, else the same full path once the folders are
// resolved ("./a.csv" and "a.csv" are the same).
bool sameFile(const char* a, const char* b);

// --- Ending on an interruption ------------------------------------------------------
// Installs `cleanup` for Ctrl-C, SIGTERM, SIGHUP and SIGPIPE (a reader of a pipe
// that went away) on Linux, or for the console's Ctrl-C, Ctrl-Break, close, logoff
// and shutdown events (SetConsoleCtrlHandler); Windows has no SIGPIPE, a write to
// a pipe without reader fails.
// It runs once; then the process ends as it would have without it: by the same
// signal on Linux, with status STATUS_CONTROL_C_EXIT (0xC000013A) on Windows.
// Linux: it runs in the signal handler, so it may make async-signal-safe calls only
// (removeUnfinishedOutputs and writeFirstByte are). Windows: it runs on the thread
// the system starts for the event, while the program's threads go on.
void setInterruptionCleanup(void (*cleanup)());
// Between holdInterruptions and releaseInterruptions on a thread the cleanup does
// not start, so that it sees a change made there whole or not at all. Linux: the
// four signals are blocked in that thread. Windows: a lock that the cleanup takes
// and, once it ran, keeps until the process ends.
void holdInterruptions();
void releaseInterruptions();
// Writes byte 0 of an existing regular file, unbuffered (open + pwrite / CreateFileW
// + WriteFile). Never creates, truncates or waits on the file. false when it cannot.
// Safe inside the interruption cleanup.
bool writeFirstByte(const char* path, unsigned char byte);

}  // namespace platform
