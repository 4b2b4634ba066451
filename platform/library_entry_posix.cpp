// ELF constructor and destructor of a decoder library. A constructor cannot fail the
// load, so a library whose attach failed keeps running and refuses its services.
#include "library_entry.h"

__attribute__((constructor)) static void libraryLoaded() { (void)onProcessAttach(); }

__attribute__((destructor)) static void libraryUnloaded() { onProcessDetach(); }
