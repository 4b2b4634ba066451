// Descriptors 0, 1 and 2 made sure of on Windows: a program started without a
// standard handle has a C runtime descriptor slot that the next _open would take.
#include "platform.h"

#include <fcntl.h>
#include <io.h>

namespace platform {

void openMissingStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    intptr_t handle = _get_osfhandle(fd);
    if (handle != -1 && handle != -2) continue;
    int opened = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened >= 0 && opened != fd) {
      _dup2(opened, fd);
      _close(opened);
    }
  }
}

}  // namespace platform
