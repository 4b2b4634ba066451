// The environment as the benchmark and the tests use it on Windows: the
// processor facts, and setting a variable.
#include "platform.h"

#include <windows.h>

namespace platform {

uint32_t readProcessorFact(const char* name, char* buffer, uint32_t size) {
  return GetEnvironmentVariableA(name, buffer, size);
}

void writeEnvironment(const char* name, const char* value) { SetEnvironmentVariableA(name, value); }

}  // namespace platform
