// Reading one clock time of the form H:MM:SS.mmm or HH:MM:SS.mmm in three
// stages: the shape of the text, a scan of its four numbers, and their range.
// No stage prints anything; each only answers.
#ifndef ELAPSED_TIMESTAMP_HPP_
#define ELAPSED_TIMESTAMP_HPP_

#include <stdint.h>

#include "timestamp_text.hpp"

// A clock reading is four numbers, indexed by these: hours, minutes, seconds
// and milliseconds.
enum ReadingField { kHours, kMinutes, kSeconds, kMillis, kReadingFields };

// Returns 0 when `text` has the shape of a reading (first colon at position 1
// or 2, ten bytes from it to the end, the second colon two bytes after the
// first and the period two bytes after that), 1 when it does not.
int validateString(const TimestampText& text);

// Scans `text` exactly as sscanf(text, "%02d:%02d:%02d.%03d", ...) with the C
// locale would, writing each converted field through its out-parameter;
// returns the number of fields converted (4 is success), or -1 when the text
// ends before the first number.
int scanTimestamp(const TimestampText& text, int32_t* hours, int32_t* minutes,
                  int32_t* seconds, int32_t* millis);

// Returns 0 when hours lie in 0..23, minutes and seconds in 0..59 and millis
// in 0..999, and 1 when any of them does not.
int check(int32_t hours, int32_t minutes, int32_t seconds, int32_t millis);

#endif  // ELAPSED_TIMESTAMP_HPP_
