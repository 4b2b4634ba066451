// Load and unload hooks of a shared library. Each library defines both; the
// platform's entry (DllMain / ELF constructor and destructor) calls them.
#pragma once

// Process attach. false makes the load fail on Windows; on Linux the load goes on
// and the library must then refuse its services.
bool onProcessAttach();
// Process detach; may follow a failed attach.
void onProcessDetach();
