// Environment variables on Windows, read with GetEnvironmentVariableA.
#include "platform.h"

#include <windows.h>

namespace platform {

uint32_t readEnvironment(const char* name, char* buffer, uint32_t size) {
  return GetEnvironmentVariableA(name, buffer, size);
}

uint32_t readLocalAppData(char* buffer, uint32_t size) {
  return GetEnvironmentVariableA("LOCALAPPDATA", buffer, size);
}

}  // namespace platform
