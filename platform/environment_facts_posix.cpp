// The environment as the benchmark and the tests use it on Linux: the processor
// facts (an unset variable answered from the processor: processor_identity.h),
// and setting a variable.
#include "platform.h"
#include "processor_identity.h"

#include <stdlib.h>
#include <string.h>

namespace platform {

uint32_t readProcessorFact(const char* name, char* buffer, uint32_t size) {
  if (getenv(name)) return readEnvironment(name, buffer, size);
  char derived[128];
  if (!describeProcessorFact(name, derived, sizeof derived)) return 0;
  size_t length = strlen(derived);
  if (length == 0) return 0;
  if (length >= size) return static_cast<uint32_t>(length + 1);
  memcpy(buffer, derived, length + 1);
  return static_cast<uint32_t>(length);
}

void writeEnvironment(const char* name, const char* value) {
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

}  // namespace platform
