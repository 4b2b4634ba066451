// Environment variables on Linux, answered the way GetEnvironmentVariableA answers.
#include "platform.h"

#include <stdlib.h>
#include <string.h>

namespace platform {

namespace {

// Copies value into buffer with GetEnvironmentVariableA's results.
uint32_t answer(const char* value, char* buffer, uint32_t size) {
  // A missing variable counts as length 0, like an empty one, so both return 0 and leave the
  // buffer untouched.
  size_t length = value ? strlen(value) : 0;
  if (length == 0) return 0;
  // The terminator needs a byte too: a 5-character value returns 6 at size 5 and is copied at size
  // 6.
  if (length >= size) return static_cast<uint32_t>(length + 1);
  memcpy(buffer, value, length + 1);
  return static_cast<uint32_t>(length);
}

bool isSetAndNonEmpty(const char* value) { return value && value[0] != '\0'; }

}  // namespace

uint32_t readEnvironment(const char* name, char* buffer, uint32_t size) {
  return answer(getenv(name), buffer, size);
}

uint32_t readLocalAppData(char* buffer, uint32_t size) {
  const char* localAppData = getenv("LOCALAPPDATA");
  // An empty variable falls through to the next one; a value too long for the buffer does not, and
  // its needed size is returned.
  if (isSetAndNonEmpty(localAppData)) return answer(localAppData, buffer, size);
  const char* configHome = getenv("XDG_CONFIG_HOME");
  if (isSetAndNonEmpty(configHome)) return answer(configHome, buffer, size);
  const char* home = getenv("HOME");
  if (!isSetAndNonEmpty(home)) return 0;
  static const char suffix[] = "/.config";
  // sizeof counts the terminator, hence the - 1: "/home/u" gives 7 + 8 = 15.
  size_t length = strlen(home) + sizeof suffix - 1;
  if (length >= size) return static_cast<uint32_t>(length + 1);
  memcpy(buffer, home, strlen(home));
  memcpy(buffer + strlen(home), suffix, sizeof suffix);
  return static_cast<uint32_t>(length);
}

}  // namespace platform
