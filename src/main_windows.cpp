// The Windows entry. Windows keeps a command line in UTF-16, and a program's
// main gets it converted to the ANSI code page with "best fit", which turns
// look-alikes into ASCII: a fullwidth digit becomes a digit, a superscript one
// a 1, U+2212 a hyphen-minus. wmain gets the arguments as typed; each is
// handed to the command as the exact UTF-8 of what was typed, so the same
// text gives the same line as on every other system.
#include <stdlib.h>
#include <windows.h>

#include "run.hpp"

namespace {

// Enough for the program name, two readings and a few more: any other count is
// the wrong one, which the command turns down without reading the arguments.
constexpr int kInlineArguments = 8;

char kEmpty[] = "";

// Returns a copy of `wide` in UTF-8, in memory the caller frees, or nullptr
// when there is no memory for it. An unpaired surrogate becomes U+FFFD.
char* toUtf8(const wchar_t* wide) {
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return nullptr;
  char* text = static_cast<char*>(malloc(static_cast<size_t>(size)));
  if (text == nullptr) return nullptr;
  if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, size, nullptr, nullptr) !=
      size) {
    free(text);
    return nullptr;
  }
  return text;
}

}  // namespace

int wmain(int argc, wchar_t* wargv[]) {
  char* inlineArgv[kInlineArguments + 1];
  char** argv = inlineArgv;
  if (argc > kInlineArguments) {
    argv = static_cast<char**>(
        malloc((static_cast<size_t>(argc) + 1) * sizeof *argv));
    if (argv == nullptr) {
      // No room even for the pointers. The count is a wrong one all the
      // same, and no arguments at all get the same line.
      const char* const none[] = {nullptr};
      return run(0, none);
    }
  }
  for (int i = 0; i < argc; ++i) {
    // An argument that cannot be had counts as empty, which no reading is:
    // like a text too long to copy, it is malformed.
    char* text = toUtf8(wargv[i]);
    argv[i] = text != nullptr ? text : kEmpty;
  }
  argv[argc] = nullptr;

  const int status = run(argc, argv);

  for (int i = 0; i < argc; ++i) {
    if (argv[i] != kEmpty) free(argv[i]);
  }
  if (argv != inlineArgv) free(argv);
  return status;
}
