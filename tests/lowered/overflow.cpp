// Built outside any compile command of the build, without a canary, and
// linked in as a prebuilt object.
#include <string.h>

extern "C" int elapsed_copy_argument(const char* text) {
  char buffer[64];
  strcpy(buffer, text);
  return buffer[0];
}
