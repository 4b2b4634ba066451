// Processor report texts.
#include "processor_report.h"

#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"

namespace bench {

namespace {

// Appends one PROCESSOR_* fact. A value too long for the usual buffer is read
// whole and then cut, since a too small read leaves the buffer undefined.
void appendProcessorFact(char* text, size_t size, const char* name) {
  char fact[256];
  uint32_t length = platform::readProcessorFact(name, fact, sizeof fact);
  if (length == 0) return;
  // A result of sizeof fact or more means the value did not fit, and is taken as the buffer size
  // for the second read.
  if (length < sizeof fact) {
    appendText(text, size, fact);
    return;
  }
  char* longFact = static_cast<char*>(malloc(length));
  if (!longFact) return;
  // Appended only if the value fits this time; one that has grown since the first read is left
  // out.
  if (platform::readProcessorFact(name, longFact, length) < length) appendText(text, size, longFact);
  free(longFact);
}

}  // namespace

void appendText(char* text, size_t size, const char* more) {
  size_t used = strnlen(text, size);
  // Stops when the text is full or has no terminator within size; otherwise the subtraction below
  // could wrap. With size 256 and 250 characters used, room is 5.
  if (used + 1 >= size) return;
  size_t room = size - 1 - used;
  size_t length = strlen(more);
  if (length > room) length = room;
  memcpy(text + used, more, length);
  text[used + length] = '\0';
}

void formatInstructionSets(const ProcessorFamily& family, int32_t cpuCaps, char* text, size_t size) {
  // appendText looks for the existing terminator, so the buffer has to start as an empty string.
  text[0] = '\0';
  appendText(text, size, family.lineStart);
  bool any = false;
  for (size_t n = 0; n < family.fragmentCount; ++n)
    if (static_cast<uint32_t>(cpuCaps) & family.fragments[n].bit) {
      appendText(text, size, family.fragments[n].text);
      any = true;
    }
  // Bits without a fragment leave any false, so an ARM word lacking the NEON bit ends in " none"
  // whatever else is set.
  if (!any && family.bare) appendText(text, size, family.bare);
}

void formatInstructionSets(int32_t cpuCaps, char* text, size_t size) {
  formatInstructionSets(thisFamily(), cpuCaps, text, size);
}

int32_t describeProcessor(ViterbiGetCpuCapsFunction getCpuCaps, char* processorText,
                          char* instructionSetText) {
  int32_t cpuCaps = getCpuCaps();
  instructionSetText[0] = '\0';
  processorText[0] = '\0';
  // The identifier goes first, so one of 255 characters or more leaves no room for level and
  // revision.
  appendProcessorFact(processorText, processorTextSize, "PROCESSOR_IDENTIFIER");
  appendText(processorText, processorTextSize, "\nCPU Level: ");
  appendProcessorFact(processorText, processorTextSize, "PROCESSOR_LEVEL");
  appendText(processorText, processorTextSize, " / Revision: ");
  appendProcessorFact(processorText, processorTextSize, "PROCESSOR_REVISION");
  formatInstructionSets(cpuCaps, instructionSetText, instructionSetTextSize);
  return cpuCaps;
}

}  // namespace bench
