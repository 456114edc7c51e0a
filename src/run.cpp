#include "run.hpp"

#include <stdint.h>
#include <stdio.h>

#include "duration.hpp"
#include "timestamp.hpp"

namespace {

// The program name, the start reading and the end reading.
constexpr int kExpectedArgc = 3;

constexpr char kArgumentCountError[] =
    "Error: need two timestamps as arguments.\n";
constexpr char kStartShapeError[] = "Error: malformed start time string.\n";
constexpr char kEndShapeError[] = "Error: malformed end time string.\n";
constexpr char kStartFormatError[] =
    "Error: malformed start time, should be in xx:xx:xx.xxx format.\n";
constexpr char kStartRangeError[] = "Error: invalid start time.\n";
constexpr char kEndFormatError[] =
    "Error: malformed end time, should be in xx:xx:xx.xxx format.\n";
constexpr char kEndRangeError[] = "Error: invalid end time.\n";

// The error lines are fixed texts, never formats: nothing from the command
// line reaches a format string.
int fail(const char* line) {
  fputs(line, stdout);
  return 1;
}

// Scans `text` into `reading` and range-checks it; returns nullptr when both
// pass, or the error line of the stage that failed.
const char* readTimestamp(const TimestampText& text,
                          int32_t reading[kReadingFields],
                          const char* formatError, const char* rangeError) {
  if (scanTimestamp(text, &reading[kHours], &reading[kMinutes],
                    &reading[kSeconds], &reading[kMillis]) != kReadingFields) {
    return formatError;
  }
  if (check(reading[kHours], reading[kMinutes], reading[kSeconds],
            reading[kMillis]) != 0) {
    return rangeError;
  }
  return nullptr;
}

}  // namespace

int run(int argc, const char* const argv[]) {
  if (argc != kExpectedArgc) return fail(kArgumentCountError);
  const TimestampText startText(argv[1]);
  const TimestampText endText(argv[2]);

  // Both texts are shape-checked before either is scanned, so a bad end shape
  // is reported ahead of a start reading that is out of range.
  if (validateString(startText) != 0) return fail(kStartShapeError);
  if (validateString(endText) != 0) return fail(kEndShapeError);

  int32_t start[kReadingFields];
  int32_t end[kReadingFields];
  if (const char* error = readTimestamp(startText, start, kStartFormatError,
                                        kStartRangeError)) {
    return fail(error);
  }
  if (const char* error =
          readTimestamp(endText, end, kEndFormatError, kEndRangeError)) {
    return fail(error);
  }
  reportDuration(start, end);
  // A duration that never reached its reader is no success: the flush makes
  // a write that fails in the buffer fail here, while the status can still
  // say so. Standard error stays unwritten; the status alone tells.
  if (fflush(stdout) != 0 || ferror(stdout) != 0) return 1;
  return 0;
}
