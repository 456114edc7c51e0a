// Runs the whole command in process on argument vectors cut from the fuzz
// input, and holds its output to a model worked out apart from its code: the
// reading's shape restated by positions, the C library's sscanf for the scan.
//
// Input: the first byte modulo 5 is the number of arguments (0 to 4); the rest
// is split at NUL bytes into the arguments, missing ones being empty.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run.hpp"

namespace {

constexpr int kMaxArguments = 4;
constexpr int kDayMillis = 24 * 60 * 60 * 1000;

int outputPipe = -1;

[[noreturn]] void fail(const std::string& what, const std::string& output) {
  std::fprintf(stderr, "%s\noutput: [%s]\n", what.c_str(), output.c_str());
  std::abort();
}

std::vector<std::string> cutArguments(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments;
  if (size == 0) return arguments;
  const int count = data[0] % (kMaxArguments + 1);
  const char* cursor = reinterpret_cast<const char*>(data) + 1;
  const char* const end = reinterpret_cast<const char*>(data) + size;
  for (int i = 0; i < count; ++i) {
    const char* stop = cursor;
    while (stop < end && *stop != '\0') ++stop;
    arguments.emplace_back(cursor, stop);
    cursor = stop < end ? stop + 1 : end;
  }
  return arguments;
}

// H:MM:SS.mmm or HH:MM:SS.mmm, where only the separators are fixed: no colon
// in the hours or the minutes, no period in the seconds.
bool hasShape(const std::string& t) {
  for (size_t p = 1; p <= 2; ++p) {
    if (t.size() != p + 10 || t[p] != ':') continue;
    if (t.find(':') != p) continue;
    if (t[p + 1] == ':' || t[p + 2] == ':' || t[p + 3] != ':') continue;
    if (t[p + 4] == '.' || t[p + 5] == '.' || t[p + 6] != '.') continue;
    return true;
  }
  return false;
}

bool isClockTime(int h, int m, int s, int ms) {
  return 0 <= h && h <= 23 && 0 <= m && m <= 59 && 0 <= s && s <= 59 &&
         0 <= ms && ms <= 999;
}

int toMillis(int h, int m, int s, int ms) {
  return ((h * 60 + m) * 60 + s) * 1000 + ms;
}

enum Reading { kValid, kUnscannable, kOutOfRange };

Reading readWithSscanf(const std::string& text, int* millisOfDay) {
  int h = 0, m = 0, s = 0, ms = 0;
  if (std::sscanf(text.c_str(), "%02d:%02d:%02d.%03d", &h, &m, &s, &ms) != 4) {
    return kUnscannable;
  }
  if (!isClockTime(h, m, s, ms)) return kOutOfRange;
  *millisOfDay = toMillis(h, m, s, ms);
  return kValid;
}

// The line the command must print for `args`.
std::string expectedLine(const std::vector<std::string>& args) {
  if (args.size() != 2) return "Error: need two timestamps as arguments.\n";
  if (!hasShape(args[0])) return "Error: malformed start time string.\n";
  if (!hasShape(args[1])) return "Error: malformed end time string.\n";
  int start = 0, end = 0;
  switch (readWithSscanf(args[0], &start)) {
    case kUnscannable:
      return "Error: malformed start time, should be in xx:xx:xx.xxx "
             "format.\n";
    case kOutOfRange:
      return "Error: invalid start time.\n";
    case kValid:
      break;
  }
  switch (readWithSscanf(args[1], &end)) {
    case kUnscannable:
      return "Error: malformed end time, should be in xx:xx:xx.xxx format.\n";
    case kOutOfRange:
      return "Error: invalid end time.\n";
    case kValid:
      break;
  }
  const int d = ((end - start) % kDayMillis + kDayMillis) % kDayMillis;
  char line[64];
  std::snprintf(line, sizeof line, "Duration: %02d:%02d:%02d.%03d\n",
                d / 3600000, d / 60000 % 60, d / 1000 % 60, d % 1000);
  return line;
}

// Checks a duration line on its own terms: fields in range, and the start
// plus the duration, modulo a day, is the end.
void checkDuration(const std::string& output,
                   const std::vector<std::string>& args) {
  int h = -1, m = -1, s = -1, ms = -1, start = 0, end = 0;
  if (std::sscanf(output.c_str(), "Duration: %2d:%2d:%2d.%3d", &h, &m, &s,
                  &ms) != 4 ||
      !isClockTime(h, m, s, ms)) {
    fail("duration fields out of range", output);
  }
  if (readWithSscanf(args[0], &start) != kValid ||
      readWithSscanf(args[1], &end) != kValid) {
    fail("a duration for readings that are not valid", output);
  }
  if ((start + toMillis(h, m, s, ms)) % kDayMillis != end) {
    fail("start plus duration is not the end", output);
  }
}

std::string drainOutput() {
  std::fflush(stdout);
  std::string output;
  char buffer[4096];
  ssize_t got;
  while ((got = read(outputPipe, buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<size_t>(got));
  }
  return output;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The command prints on standard output: send it into a pipe to read back.
  int ends[2];
  if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) std::abort();
  fcntl(ends[0], F_SETFL, O_NONBLOCK);
  fcntl(STDOUT_FILENO, F_SETFL, O_NONBLOCK);
  outputPipe = ends[0];
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> args = cutArguments(data, size);
  std::vector<const char*> argv = {"elapsed"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);

  const int status = run(static_cast<int>(args.size() + 1), argv.data());
  const std::string output = drainOutput();

  const std::string expected = expectedLine(args);
  if (output != expected) fail("expected [" + expected + "]", output);
  const bool isDuration = output.compare(0, 10, "Duration: ") == 0;
  if (status != (isDuration ? 0 : 1)) {
    fail("exit status " + std::to_string(status), output);
  }
  if (isDuration) checkDuration(output, args);
  return 0;
}
