// Paths for the wide-character calls of Windows, which take them beyond MAX_PATH.
#pragma once

namespace platform {

// `path`, in the ANSI code page as the ...A calls take it, for the ...W calls: made
// full against the current folder (GetFullPathNameW) and prefixed with \\?\ (a
// share's \\server\share with \\?\UNC\), which lifts the MAX_PATH limit of 260
// characters. A device (\\.\NUL, or NUL, which becomes it) and a path that has one
// of those prefixes already keep their form. A heap block of the C runtime, for
// free; nullptr for an empty path or one that cannot be converted or made full.
wchar_t* widePath(const char* path);

}  // namespace platform
