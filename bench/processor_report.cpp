// Processor report texts.
#include "processor_report.h"

#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"

namespace bench {

namespace {

// In the order of their bits, lowest first.
struct CapabilityFragment {
  uint32_t bit;
  const char* text;
};
// Each text brings its own leading comma because it follows "SSE2" or another fragment.
const CapabilityFragment capabilityFragments[VITERBI_CAP_BITS] = {
    {VITERBI_CAP_SSE3, ", SSE3"}, {VITERBI_CAP_SSSE3, ", SSSE3"}, {VITERBI_CAP_SSE41, ", SSE4.1"},
    {VITERBI_CAP_SSE42, ", SSE4.2"}, {VITERBI_CAP_AVX, ", AVX"}, {VITERBI_CAP_AVX2, ", AVX2"},
    {VITERBI_CAP_FMA3, ", FMA3"}, {VITERBI_CAP_AVX512, ", AVX512F+BW+VL"}};

// Appends one PROCESSOR_* fact. A value too long for the usual buffer is read
// whole and then cut, since a too small read leaves the buffer undefined.
void appendProcessorFact(char* text, size_t size, const char* name) {
  char fact[256];
  uint32_t length = platform::readProcessorFact(name, fact, sizeof fact);
  if (length == 0) return;
  if (length < sizeof fact) {
    appendText(text, size, fact);
    return;
  }
  // The first call's result serves as the size to allocate; if memory runs out, the fact is left
  // out.
  char* longFact = static_cast<char*>(malloc(length));
  if (!longFact) return;
  // The length is checked again, so a value that has grown since the first read is left out
  // instead of being used cut off.
  if (platform::readProcessorFact(name, longFact, length) < length) appendText(text, size, longFact);
  free(longFact);
}

}  // namespace

void appendText(char* text, size_t size, const char* more) {
  size_t used = strnlen(text, size);
  // Stops when the text is full, and also when no terminator was found within size bytes.
  if (used + 1 >= size) return;
  // One byte stays reserved for the terminator: with size 8 and 5 characters used, room is 2 and
  // the terminator lands at index 7 at the latest.
  size_t room = size - 1 - used;
  size_t length = strlen(more);
  if (length > room) length = room;
  memcpy(text + used, more, length);
  text[used + length] = '\0';
}

void formatInstructionSets(int32_t cpuCaps, char* text, size_t size) {
  // appendText continues at the existing terminator, so the buffer has to start as an empty
  // string.
  text[0] = '\0';
  appendText(text, size, "Instruction sets: SSE2");
  for (const CapabilityFragment& fragment : capabilityFragments)
    if (static_cast<uint32_t>(cpuCaps) & fragment.bit) appendText(text, size, fragment.text);
}

int32_t describeProcessor(ViterbiGetCpuCapsFunction getCpuCaps, char* processorText,
                          char* instructionSetText) {
  int32_t cpuCaps = getCpuCaps();
  instructionSetText[0] = '\0';
  processorText[0] = '\0';
  // The three facts and their labels share one buffer in this order, so a very long identifier
  // crowds out the level and revision.
  appendProcessorFact(processorText, processorTextSize, "PROCESSOR_IDENTIFIER");
  appendText(processorText, processorTextSize, "\nCPU Level: ");
  appendProcessorFact(processorText, processorTextSize, "PROCESSOR_LEVEL");
  appendText(processorText, processorTextSize, " / Revision: ");
  appendProcessorFact(processorText, processorTextSize, "PROCESSOR_REVISION");
  formatInstructionSets(cpuCaps, instructionSetText, instructionSetTextSize);
  return cpuCaps;
}

}  // namespace bench
