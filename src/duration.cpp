#include "duration.hpp"

#include <stdio.h>
#include <string.h>

namespace {

constexpr char kPrefix[] = "Duration: ";
constexpr int kClockFieldWidth = 2;  // hours, minutes and seconds
constexpr int kMillisFieldWidth = 3;

// Writes `value`, which has at most `width` digits, zero-padded to exactly
// `width` digits, as "%0<width>d" would; returns the end of what it wrote.
char* putPadded(int32_t value, int width, char* out) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

}  // namespace

int32_t toMillisOfDay(const int32_t reading[kReadingFields]) {
  return reading[kHours] * kMillisPerHour +
         reading[kMinutes] * kMillisPerMinute +
         reading[kSeconds] * kMillisPerSecond + reading[kMillis];
}

int32_t elapsedMillis(int32_t start, int32_t end) {
  // Only a strictly earlier end wraps: equal readings are no time apart, not
  // a whole day.
  if (start > end) end += kMillisPerDay;
  return end - start;
}

void formatDuration(int32_t elapsed, char line[kDurationLineSize]) {
  const int32_t totalSeconds = elapsed / kMillisPerSecond;
  const int32_t hours = totalSeconds / kSecondsPerHour;
  const int32_t secondsOfHour = totalSeconds - hours * kSecondsPerHour;
  // Every field fits its width, so this is the line that
  // "Duration: %02d:%02d:%02d.%03d\n" gives, without the cost of a format.
  char* out = line;
  memcpy(out, kPrefix, sizeof kPrefix - 1);
  out += sizeof kPrefix - 1;
  out = putPadded(hours, kClockFieldWidth, out);
  *out++ = ':';
  out = putPadded(secondsOfHour / kSecondsPerMinute, kClockFieldWidth, out);
  *out++ = ':';
  out = putPadded(secondsOfHour % kSecondsPerMinute, kClockFieldWidth, out);
  *out++ = '.';
  out = putPadded(elapsed % kMillisPerSecond, kMillisFieldWidth, out);
  *out++ = '\n';
  *out = '\0';
}

void reportDuration(const int32_t start[kReadingFields],
                    const int32_t end[kReadingFields]) {
  char line[kDurationLineSize];
  formatDuration(elapsedMillis(toMillisOfDay(start), toMillisOfDay(end)), line);
  fputs(line, stdout);
}
