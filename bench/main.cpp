// viterbi_bench: binds the library under test and the reference library by file
// name, feeds both the same noisy frames and reports error rates and speed, once
// for every instruction-set variant the library under test can run.
#include <stdio.h>

#include "measurement.h"
#include "platform/platform.h"
#include "processor_family.h"
#include "processor_report.h"
#include "selection_file.h"
#include "viterbi.h"
#include "viterbi_vesk.h"

namespace {

using namespace bench;

// Largest frame the buffers hold, in information bits.
constexpr size_t maxFrameBits = VITERBI_MAX_FRAME_BITS;
constexpr size_t inputIntsBytes = 4 * (maxFrameBits + 6) * sizeof(int32_t);  // 147552
constexpr size_t packedBytes = maxFrameBits / 8 + 1;                          // 1153
constexpr size_t bufferAlignment = 64;

// What the interruption cleanup puts back while a variant's digit is in the
// selection file: written only between holdInterruptions and releaseInterruptions.
char restorePath[selectionPathSize];
unsigned char restoreByte = 0;
volatile bool restoreArmed = false;

// Runs in the signal handler (Linux) or the console event's thread (Windows).
void putSelectionBack() {
  if (restoreArmed) platform::writeFirstByte(restorePath, restoreByte);
}

// writeSelection, and what an interruption must put back from then on.
void writeGuardedSelection(const char* path, int value, bool armed, int savedSelection) {
  platform::holdInterruptions();
  writeSelection(path, value);
  if (armed) {
    snprintf(restorePath, sizeof restorePath, "%s", path);
    restoreByte = savedSelection < 0 ? 'x' : static_cast<unsigned char>('0' + savedSelection);
  }
  restoreArmed = armed;
  platform::releaseInterruptions();
}

// Exit statuses: every failure of binding or allocation ends at the closing prompt
// with its message, and then with this status.
constexpr int exitDone = 0;
constexpr int exitFailed = 1;

// Everything after binding both libraries: buffers, selection, the runs. Returns
// exitDone or exitFailed.
int measureLibraries(DeconvolveFunction referenceDecoder, ViterbiDeconvolveFunction decoder,
                      ViterbiInitializeFunction initialize, int32_t cpuCaps, int64_t frequency) {
  BenchState state{};
  state.inputInts = static_cast<int32_t*>(platform::allocateAligned(inputIntsBytes, bufferAlignment));
  if (!state.inputInts) {
    puts("Allocation of inputInts array failed");
    return exitFailed;
  }
  state.originalBits = static_cast<uint8_t*>(platform::allocateAligned(packedBytes, bufferAlignment));
  if (!state.originalBits) {
    puts("Allocation of originalBits array failed");
    platform::freeAligned(state.inputInts);
    return exitFailed;
  }
  state.decodedBits = static_cast<uint8_t*>(platform::allocateAligned(packedBytes, bufferAlignment));
  if (!state.decodedBits) {
    puts("Allocation of decodedBits array failed\n");
    platform::freeAligned(state.originalBits);
    platform::freeAligned(state.inputInts);
    return exitFailed;
  }

  char selectionPath[selectionPathSize];
  int folderState = findSelectionFolder(selectionPath);
  int savedSelection = -1;
  if (folderState == 2) {
    char filePath[selectionPathSize];
    composePath(filePath, selectionPath, selectionFileName);
    snprintf(selectionPath, sizeof selectionPath, "%s", filePath);
    savedSelection = readSelection(selectionPath);
    // Without a file to write, no variant can be chosen: let the library choose.
    if (savedSelection == -2) {
      folderState = 1;
      savedSelection = -1;
    }
  }
  if (folderState != 2) {
    printf("Inifile of %s not found! The DLL uses automatic CPU-dispatching!\n\n",
           platform::libraryUnderTestFileName);
  }

  state.secondsPerTick = 1.0 / static_cast<double>(frequency);
  platform::raiseProcessPriority();
  platform::raiseThreadPriority();

  printf("Testing function \"%s\" from %s with %d calls...\n", "deconvolve",
         platform::referenceLibraryFileName, timedCalls);
  runMeasurement(state, referenceDecoder, RunRole::reference);
  puts("\n-------------------------------------------------------------------------------");

  // The family's variants in order; each is measured when cpuCaps holds the bits
  // that gate it.
  const ProcessorFamily& family = thisFamily();
  for (const MeasuredVariant* variant = family.variants; variant < family.variants + family.variantCount; ++variant) {
    const int j = variant->digit;
    const uint32_t gate = variant->gate;
    if ((static_cast<uint32_t>(cpuCaps) & gate) != gate) continue;
    if (folderState == 2) {
      writeGuardedSelection(selectionPath, j, true, savedSelection);
      initialize();
      printf("\nTesting function \"%s\" (%s) from %s with %d calls...\n", "deconvolve", variant->name,
             platform::libraryUnderTestFileName, timedCalls);
    } else {
      printf("\nTesting function \"%s\" (auto) from %s with %d calls...\n", "deconvolve",
             platform::libraryUnderTestFileName, timedCalls);
    }
    runMeasurement(state, decoder, RunRole::underTest);
    if (folderState != 2) break;  // the library chose by itself: one run
  }
  if (folderState == 2) writeGuardedSelection(selectionPath, savedSelection, false, savedSelection);

  platform::freeAligned(state.originalBits);
  platform::freeAligned(state.decodedBits);
  platform::freeAligned(state.inputInts);
  return exitDone;
}

// A failed binding prints its message on standard output, in the report's words,
// and the loader's reason on standard error, taken before anything else can set
// the loader's error.
constexpr size_t loaderReasonSize = 512;

// The library fileName (`role` "" or "reference "), or nullptr after saying why not.
platform::LibraryHandle bindLibrary(const char* fileName, const char* role) {
  platform::LibraryHandle library = platform::loadLibrary(fileName);
  if (!library) {
    char reason[loaderReasonSize];
    platform::describeLoaderFailure(reason, sizeof reason);
    printf("Could't load %s%s!\n", role, fileName);
    fprintf(stderr, "viterbi_bench: cannot load %s: %s\n", fileName, reason);
  }
  return library;
}

// The entry point `name` of the library fileName, or nullptr after saying why not.
void* bindEntryPoint(platform::LibraryHandle library, const char* fileName, const char* name) {
  void* entry = platform::findEntryPoint(library, name);
  if (!entry) {
    char reason[loaderReasonSize];
    platform::describeLoaderFailure(reason, sizeof reason);
    printf("Entrypoint '%s' not found.\n", name);
    fprintf(stderr, "viterbi_bench: no entry point '%s' in %s: %s\n", name, fileName, reason);
  }
  return entry;
}

// Binds both libraries and runs the measurements; returns exitFailed at the first
// failure, each printed as one message, else exitDone.
int runBenchmark(int64_t frequency) {
  const char* const underTestFile = platform::libraryUnderTestFileName;
  platform::LibraryHandle underTest = bindLibrary(underTestFile, "");
  if (!underTest) return exitFailed;
  auto initialize = reinterpret_cast<ViterbiInitializeFunction>(bindEntryPoint(underTest, underTestFile, "initialize"));
  if (!initialize) return exitFailed;
  auto decoder = reinterpret_cast<ViterbiDeconvolveFunction>(bindEntryPoint(underTest, underTestFile, "deconvolve"));
  if (!decoder) return exitFailed;
  auto getCpuCaps = reinterpret_cast<ViterbiGetCpuCapsFunction>(bindEntryPoint(underTest, underTestFile, "GetCPUCaps"));
  if (!getCpuCaps) return exitFailed;

  char processorText[processorTextSize];
  char instructionSetText[instructionSetTextSize];
  int32_t cpuCaps = describeProcessor(getCpuCaps, processorText, instructionSetText);
  printf("\n%s\n%s\n\n", processorText, instructionSetText);

  const char* const referenceFile = platform::referenceLibraryFileName;
  platform::LibraryHandle reference = bindLibrary(referenceFile, "reference ");
  if (!reference) {
    platform::releaseLibrary(underTest);
    return exitFailed;
  }
  auto referenceDecoder = reinterpret_cast<DeconvolveFunction>(bindEntryPoint(reference, referenceFile, "deconvolve"));
  if (!referenceDecoder) {
    platform::releaseLibrary(underTest);
    return exitFailed;
  }

  int status = measureLibraries(referenceDecoder, decoder, initialize, cpuCaps, frequency);
  platform::releaseLibrary(reference);
  platform::releaseLibrary(underTest);
  return status;
}

}  // namespace

int main() {
  platform::openMissingStandardStreams();
  // However the run is ended short of a crash (Ctrl-C, SIGTERM, SIGHUP, the console
  // closed), the selection file gets back its digit from start-up, or 'x' where it
  // held none of this family's digits.
  platform::setInterruptionCleanup(putSelectionBack);
  int64_t frequency = platform::counterFrequency();
  platform::sleepMilliseconds(1000);
  puts("viterbi - test & benchmark");
  fflush(stdout);
  int status = runBenchmark(frequency);
  puts("\n\nPress a key");
  fflush(stdout);
  getchar();
  // A report that did not reach its reader is a failure too.
  if (fflush(stdout) != 0 || ferror(stdout)) status = exitFailed;
  return status;
}
