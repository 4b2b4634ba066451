// Test helper (Windows only, never shipped): delivers a console control event to
// a program it starts. Usage: console_event EVENT PROGRAM [ARGUMENT...], EVENT the
// event's number (CTRL_BREAK_EVENT is 1). The program starts in this process's
// console and process group, with the null device as standard input and this
// process's standard output and error. Once a line (or end of file) arrives on
// standard input, the event goes to the program as the console sends it: a new
// thread of the program runs the system's CtrlRoutine with the event, which calls
// the program's handlers. Ends with the program's exit status; 2 if the event
// could not be sent.
//
// Why not GenerateConsoleCtrlEvent: Wine's console cannot generate CTRL_BREAK_EVENT
// (the call fails), and a process of a new process group ignores every event under
// Wine, not only CTRL_C_EVENT as on Windows.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

namespace {

// argv[first...] as one command line, each argument quoted.
void joinArguments(int argc, char** argv, int first, char* line, size_t size) {
  line[0] = '\0';
  for (int i = first; i < argc; ++i) {
    const size_t used = strlen(line);
    snprintf(line + used, size - used, "%s\"%s\"", i == first ? "" : " ", argv[i]);
  }
}

HANDLE inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return nullptr;
  return copy;
}

// Waits for a line of standard input or its end.
void waitForLine() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char byte = 0;
  DWORD read = 0;
  while (ReadFile(input, &byte, 1, &read, nullptr) && read == 1 && byte != '\n') {
  }
}

// A thread of `process` that runs CtrlRoutine(event). The system's libraries lie at
// the same address in every process, so this process's CtrlRoutine is the
// program's too.
bool sendEvent(HANDLE process, DWORD event) {
  HMODULE system = GetModuleHandleA("kernelbase.dll");
  void* routine = system ? reinterpret_cast<void*>(GetProcAddress(system, "CtrlRoutine")) : nullptr;
  if (!routine) return false;
  HANDLE thread = CreateRemoteThread(process, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(routine),
                                     reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
  if (!thread) return false;
  CloseHandle(thread);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: console_event EVENT PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const DWORD event = strtoul(argv[1], nullptr, 0);
  static char line[32768];
  joinArguments(argc, argv, 2, line, sizeof line);

  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                  0, nullptr);
  startup.hStdOutput = inheritable(GetStdHandle(STD_OUTPUT_HANDLE));
  startup.hStdError = inheritable(GetStdHandle(STD_ERROR_HANDLE));
  PROCESS_INFORMATION started = {};
  if (!CreateProcessA(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
    fprintf(stderr, "console_event: cannot start %s (error %lu)\n", argv[2], GetLastError());
    return 2;
  }
  CloseHandle(started.hThread);

  waitForLine();
  if (WaitForSingleObject(started.hProcess, 0) == WAIT_TIMEOUT && !sendEvent(started.hProcess, event)) {
    fprintf(stderr, "console_event: cannot send event %lu (error %lu)\n", event, GetLastError());
    TerminateProcess(started.hProcess, 2);
  }
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 2;
  GetExitCodeProcess(started.hProcess, &status);
  return static_cast<int>(status);
}
