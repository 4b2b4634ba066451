// Things other than a regular file put where a program expects one: a FIFO, a
// link to a device that never runs dry, a folder. And a bound on how long a call
// may take, so that a call that would block shows as a failure, not a hang.
#pragma once

#include <functional>
#include <string>

namespace support {

enum class SpecialEntry { fifo, deviceLink, folder };

// "FIFO", "link to /dev/zero", "folder".
const char* nameOf(SpecialEntry kind);

// Makes the entry at path; false where this system cannot present it (FIFOs and
// device links exist only on Linux; a Windows build under Wine makes folders only).
bool makeSpecialEntry(SpecialEntry kind, const std::string& path);

// Whether path still is that kind of entry.
bool isSpecialEntry(SpecialEntry kind, const std::string& path);

// Runs call on a thread of its own and waits at most `seconds`; false when it has
// not returned by then (the thread is left behind, blocked, until the process ends).
bool finishesWithin(double seconds, std::function<void()> call);

}  // namespace support
