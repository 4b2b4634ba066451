// A stand-in for the library under test, built in several forms (FAKE_WITH_* say
// which entry points it exports). Its settings come from "fake_caps.txt" in the
// current folder: a capability word (strtoul base 0), then optionally
//   decode    the error stage's frames (the calls of a run before its first one
//             of another frame size) decoded for real with the reference
//             decoder; otherwise, and in the timing stage, every output bit is 0;
//   hold D    the first deconvolve call after an initialize that found the
//             character D in the selection file logs "hold" and waits there,
//             until the file "fake_release" appears in the current folder (at
//             most ten minutes), so that a test can end the run at a known point
//             mid-measurement.
// It appends what the benchmark calls to "fake_calls.log":
//   GetCPUCaps
//   initialize <byte 0 of the selection file: a character, \xNN, empty or unopenable>
//   deconvolve 768:<calls> 1536:<calls> 2304:<calls> 3072:<calls>[ bad:<calls>]
//   hold
// The deconvolve line sums the calls since the last line, by frame size; "bad"
// counts calls with another size, a symbol count other than 4 * (frameBits + 6)
// or buffers off a 64-byte boundary. It comes before each initialize and at unload.
// Built as FAKE_REFERENCE it stands in for the reference library instead: it reads
// every symbol, so that it is far slower than the fake library under test, never
// decodes, and starts its deconvolve line with "reference".
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/export.h"
#include "platform/library_entry.h"
#include "decoder/library_state.h"
#include "platform/platform.h"
#include "decoder/viterbi_decoder.h"

#define FAKE_EXPORT extern "C" LIBRARY_EXPORT

namespace {

int32_t capabilityWord = 0;
bool decodesForReal = false;
[[maybe_unused]] bool inErrorStage = true;  // no call of another frame size since the run began
char holdSelection[32] = "";                // the selection that makes deconvolve wait, or none
[[maybe_unused]] bool holdArmed = false;    // the last initialize found holdSelection
const uint32_t frameSizes[4] = {768, 1536, 2304, 3072};
long callsBySize[4] = {0, 0, 0, 0};
long badCalls = 0;
#if defined(FAKE_REFERENCE) && defined(FAKE_WITH_DECONVOLVE)
volatile int32_t symbolSum = 0;  // the reference's reads are summed into it, so that they are made
#endif

#ifdef FAKE_REFERENCE
const char* const deconvolvePrefix = "reference ";
#else
const char* const deconvolvePrefix = "";
#endif

void logLine(const char* line) {
  FILE* log = fopen("fake_calls.log", "ab");
  if (!log) return;
  fprintf(log, "%s\n", line);
  fclose(log);
}

void logDeconvolveCalls() {
  if (callsBySize[0] + callsBySize[1] + callsBySize[2] + callsBySize[3] + badCalls == 0) return;
  char line[160];
  int length = snprintf(line, sizeof line, "%sdeconvolve 768:%ld 1536:%ld 2304:%ld 3072:%ld", deconvolvePrefix,
                        callsBySize[0], callsBySize[1], callsBySize[2], callsBySize[3]);
  if (badCalls) snprintf(line + length, sizeof line - length, " bad:%ld", badCalls);
  logLine(line);
  for (long& calls : callsBySize) calls = 0;
  badCalls = 0;
}

[[maybe_unused]] void countCall(uint32_t frameBits, const int32_t* softSymbols, int32_t symbolCount,
                                const uint8_t* outputBits) {
  bool aligned = reinterpret_cast<uintptr_t>(softSymbols) % 64 == 0 &&
                 reinterpret_cast<uintptr_t>(outputBits) % 64 == 0;
  for (int k = 0; k < 4; ++k) {
    if (frameBits == frameSizes[k] && symbolCount == static_cast<int32_t>(4 * (frameBits + 6)) && aligned) {
      ++callsBySize[k];
      return;
    }
  }
  ++badCalls;
}

[[maybe_unused]] void readSettings() {
  FILE* settings = fopen("fake_caps.txt", "rb");
  if (!settings) return;
  char text[64] = {0};
  size_t length = fread(text, 1, sizeof text - 1, settings);
  fclose(settings);
  text[length] = '\0';
  char* rest = nullptr;
  capabilityWord = static_cast<int32_t>(strtoul(text, &rest, 0));
  decodesForReal = strstr(rest, "decode") != nullptr;
  if (const char* hold = strstr(rest, "hold ")) sscanf(hold + 5, "%31s", holdSelection);
}

// The wait that "hold" asks for: the run stays mid-measurement until the test
// ends it, or lets it go on.
[[maybe_unused]] void holdHere() {
  holdArmed = false;
  logLine("hold");
  for (unsigned waited = 0; waited < 600000; waited += 10) {
    if (FILE* release = fopen("fake_release", "rb")) {
      fclose(release);
      return;
    }
    platform::sleepMilliseconds(10);
  }
}

// What byte 0 of the selection file holds right now.
[[maybe_unused]] void describeSelection(char* text, size_t size) {
  char appData[260];
  uint32_t length = platform::readLocalAppData(appData, sizeof appData);
  if (length == 0 || length >= sizeof appData) {
    snprintf(text, size, "no-folder");
    return;
  }
  char path[300];
  snprintf(path, sizeof path, "%s%cviterbi%cviterbi.txt", appData, platform::pathSeparator,
           platform::pathSeparator);
  FILE* file = fopen(path, "rb");
  if (!file) {
    snprintf(text, size, "unopenable");
    return;
  }
  int b = fgetc(file);
  fclose(file);
  if (b == EOF)
    snprintf(text, size, "empty");
  else if (b > 0x20 && b < 0x7F)
    snprintf(text, size, "%c", b);
  else
    snprintf(text, size, "\\x%02x", b);
}

}  // namespace

#ifdef FAKE_WITH_INITIALIZE
FAKE_EXPORT int32_t initialize(void) {
  logDeconvolveCalls();
  char selection[32];
  describeSelection(selection, sizeof selection);
  char line[64];
  snprintf(line, sizeof line, "initialize %s", selection);
  logLine(line);
  inErrorStage = true;
  holdArmed = holdSelection[0] != '\0' && strcmp(selection, holdSelection) == 0;
  return 1;
}
#endif

#ifdef FAKE_WITH_DECONVOLVE
FAKE_EXPORT int32_t deconvolve(uint32_t frameBits, const int32_t* softSymbols, int32_t symbolCount,
                               uint8_t* outputBits) {
  countCall(frameBits, softSymbols, symbolCount, outputBits);
#ifdef FAKE_REFERENCE
  int32_t sum = 0;
  for (uint32_t n = 0; n < 4 * (frameBits + 6); ++n) sum += softSymbols[n];
  symbolSum = sum;
#else
  if (holdArmed) holdHere();
  if (frameBits != frameSizes[3]) inErrorStage = false;
  if (decodesForReal && inErrorStage) return vesk::decodeFrame(frameBits, softSymbols, outputBits);
#endif
  memset(outputBits, 0, (frameBits + 7) / 8);
  return 0;
}
#endif

#ifdef FAKE_WITH_GETCPUCAPS
FAKE_EXPORT int32_t GetCPUCaps(void) {
  logLine("GetCPUCaps");
  return capabilityWord;
}
#endif

bool onProcessAttach() {
#ifndef FAKE_REFERENCE
  readSettings();
#endif
  if (decodesForReal) return vesk::attachLibrary(vesk::systemPageAllocator);
  return true;
}

void onProcessDetach() {
  logDeconvolveCalls();
  if (decodesForReal) vesk::detachLibrary(vesk::systemPageAllocator);
}
