// The entry on POSIX systems; Windows has its own, in main_windows.cpp.
#include <signal.h>

#include "run.hpp"

int main(int argc, char* argv[]) {
  // A write to a reader that has gone, or past a file-size limit, would kill
  // the program before it could give its status. Ignored, each signal leaves
  // a write that fails like any other, and the status is 1, as on Windows.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  return run(argc, argv);
}
