// The command's one pass: check the arguments, read both readings, and print
// either the duration or the first fault.
#ifndef ELAPSED_RUN_HPP_
#define ELAPSED_RUN_HPP_

// Runs the command on `argv` (whose first entry is the program name), prints
// its one line on standard output and returns the exit status: 0 when the
// duration line was written out whole, 1 after an error line or when the
// duration line could not be written.
int run(int argc, const char* const argv[]);

#endif  // ELAPSED_RUN_HPP_
