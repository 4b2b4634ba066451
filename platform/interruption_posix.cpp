// Ctrl-C, SIGTERM, SIGHUP and SIGPIPE on Linux: the cleanup in the signal handler,
// then the signal's own default action.
#include "platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// SIGPIPE: the reader of standard output went away (`viterbi_bench | head`). The
// program ends as it would have without the handler, with the status a shell
// expects of a pipeline's writer, only after the cleanup.
const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
void (*cleanupAction)() = nullptr;
volatile sig_atomic_t cleanupRan = 0;

void endingSet(sigset_t* set) {
  sigemptyset(set);
  for (int s : endingSignals) sigaddset(set, s);
}

void onEndingSignal(int signalNumber) {
  if (!cleanupRan) {
    cleanupRan = 1;
    if (cleanupAction) cleanupAction();
  }
  // Blocked while the handler runs, the signal is delivered again on return, now
  // with its default action: the process ends as the sender meant it to.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

}  // namespace

void setInterruptionCleanup(void (*cleanup)()) {
  cleanupAction = cleanup;
  struct sigaction action {};
  action.sa_handler = onEndingSignal;
  endingSet(&action.sa_mask);  // one cleanup at a time: no handler interrupts another
  for (int s : endingSignals) {
    struct sigaction before {};
    // A signal ignored from the start (nohup; SIGPIPE by a parent that wants its
    // writes to fail instead) stays ignored.
    if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

void holdInterruptions() {
  sigset_t set;
  endingSet(&set);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void releaseInterruptions() {
  sigset_t set;
  endingSet(&set);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool writeFirstByte(const char* path, unsigned char byte) {
  const int fd = open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat entry;
  const bool written = fstat(fd, &entry) == 0 && S_ISREG(entry.st_mode) && pwrite(fd, &byte, 1, 0) == 1;
  close(fd);
  return written;
}

}  // namespace platform
