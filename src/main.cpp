// The entry on POSIX systems and WASI; Windows has its own, in
// main_windows.cpp.
#ifndef __wasi__
#include <signal.h>
#endif

#include "run.hpp"
#ifdef ELAPSED_PROTECT_RELRO
#include "relro.hpp"
#endif

int main(int argc, char* argv[]) {
#ifdef ELAPSED_PROTECT_RELRO
  // Before any argument is read: the build defines this where the C library's
  // start-up of a static program leaves the RELRO span writable (musl's).
  protectRelro();
#endif
#ifndef __wasi__
  // A write to a reader that has gone, or past a file-size limit, raises a
  // signal that would kill the program before it could give its status.
  // Blocked, the signal stays pending until the process ends, and the write
  // fails like any other, so the status is 1, as on Windows. Blocking takes
  // one system call for both signals, where ignoring them takes two. WASI
  // has no signals: there a failed write returns its error like any other.
  sigset_t deadly;
  sigemptyset(&deadly);
  sigaddset(&deadly, SIGPIPE);
  sigaddset(&deadly, SIGXFSZ);
  sigprocmask(SIG_BLOCK, &deadly, nullptr);
#endif
  return run(argc, argv);
}
