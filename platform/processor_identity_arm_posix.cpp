// This machine's ARM processor, from what Linux shows in /proc/cpuinfo (read once
// per fact; the benchmark asks three times at start).
#include "processor_identity.h"

#include <stdio.h>

namespace platform {

bool describeProcessorFact(const char* name, char* text, size_t size) {
  // The first processor's block comes well within this; a longer file is cut.
  char cpuinfo[8192];
  size_t length = 0;
  if (FILE* file = fopen("/proc/cpuinfo", "r")) {
    length = fread(cpuinfo, 1, sizeof cpuinfo - 1, file);
    fclose(file);
  }
  cpuinfo[length] = '\0';
  return formatArmProcessorFact(parseArmCpuinfo(cpuinfo), name, text, size);
}

}  // namespace platform
