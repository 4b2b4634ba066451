// LIBRARY_EXPORT marks a function that a shared library exports by name; all else
// is hidden. The .def file (Windows) or version script (Linux) of each library
// pins the list, so a function marked here but not listed there fails the export
// tests rather than slipping out.
#pragma once

#ifdef _WIN32
#define LIBRARY_EXPORT __declspec(dllexport)
#else
#define LIBRARY_EXPORT __attribute__((visibility("default")))
#endif
