// The time from one clock reading to another at most one day later, and the
// line that reports it.
#ifndef ELAPSED_DURATION_HPP_
#define ELAPSED_DURATION_HPP_

#include <stddef.h>
#include <stdint.h>

#include "timestamp.hpp"

constexpr int32_t kMillisPerSecond = 1000;
constexpr int32_t kSecondsPerMinute = 60;
constexpr int32_t kSecondsPerHour = 60 * kSecondsPerMinute;
constexpr int32_t kMillisPerMinute = kSecondsPerMinute * kMillisPerSecond;
constexpr int32_t kMillisPerHour = kSecondsPerHour * kMillisPerSecond;
constexpr int32_t kMillisPerDay = 24 * kMillisPerHour;

// "Duration: HH:MM:SS.mmm", a line feed and the terminating NUL.
constexpr size_t kDurationLineSize = 24;

// Returns the milliseconds since midnight of an in-range reading.
int32_t toMillisOfDay(const int32_t reading[kReadingFields]);

// Returns the milliseconds from `start` to `end`, both milliseconds of day,
// taking an earlier `end` to lie on the next day; equal values give 0.
int32_t elapsedMillis(int32_t start, int32_t end);

// Writes the report line for `elapsed` milliseconds (0 up to a day) into
// `line`, NUL-terminated.
void formatDuration(int32_t elapsed, char line[kDurationLineSize]);

// Prints the report line for the time from the in-range reading `start` to
// the in-range reading `end` on standard output.
void reportDuration(const int32_t start[kReadingFields],
                    const int32_t end[kReadingFields]);

#endif  // ELAPSED_DURATION_HPP_
