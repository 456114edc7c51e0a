/*
 * Checks the conversion of readings to milliseconds on its own, then the whole path from two
 * readings to the report line. The second test chains the same three calls as reportDuration but
 * keeps the line in a buffer, so standard output need not be captured. Each table row is
 * independent of the others.
 */
#include "duration.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(ToMillisOfDayTest, SpansTheDay) {
  const int32_t kMidnight[kReadingFields] = {0, 0, 0, 0};
  const int32_t kLast[kReadingFields] = {23, 59, 59, 999};
  const int32_t kMixed[kReadingFields] = {1, 2, 3, 4};
  EXPECT_EQ(toMillisOfDay(kMidnight), 0);
  EXPECT_EQ(toMillisOfDay(kLast), kMillisPerDay - 1);
  // Four different fields show up a swapped factor: 3600000 + 2 * 60000 + 3 * 1000 + 4.
  EXPECT_EQ(toMillisOfDay(kMixed), 3723004);
}

struct DurationCase {
  int32_t start[kReadingFields];
  int32_t end[kReadingFields];
  const char* line;
};

std::string describe(const DurationCase& c) {
  std::string text;
  for (const int32_t field : c.start) text += std::to_string(field) + ' ';
  text += "->";
  for (const int32_t field : c.end) text += ' ' + std::to_string(field);
  return text;
}

TEST(DurationTest, WrapsOncePastMidnight) {
  // An end before its start gains one day: 10:00:00.500 to 09:59:59.500 is 35999500 + 86400000 -
  // 36000500 = 86399000, hence 23:59:59.000.
  const DurationCase kCases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 0}, "Duration: 00:00:00.000\n"},
      {{12, 0, 0, 0}, {12, 0, 0, 0}, "Duration: 00:00:00.000\n"},
      {{1, 0, 0, 0}, {2, 30, 15, 250}, "Duration: 01:30:15.250\n"},
      {{1, 2, 3, 4}, {1, 2, 3, 5}, "Duration: 00:00:00.001\n"},
      {{0, 0, 0, 0}, {23, 59, 59, 999}, "Duration: 23:59:59.999\n"},
      {{23, 59, 59, 999}, {0, 0, 0, 0}, "Duration: 00:00:00.001\n"},
      {{23, 59, 59, 999}, {0, 0, 0, 1}, "Duration: 00:00:00.002\n"},
      {{12, 0, 0, 0}, {11, 59, 59, 999}, "Duration: 23:59:59.999\n"},
      {{10, 0, 0, 500}, {9, 59, 59, 500}, "Duration: 23:59:59.000\n"},
      {{22, 30, 0, 0}, {1, 15, 30, 100}, "Duration: 02:45:30.100\n"},
      {{0, 0, 59, 999}, {0, 1, 0, 0}, "Duration: 00:00:00.001\n"},
      {{0, 59, 59, 999}, {1, 0, 0, 0}, "Duration: 00:00:00.001\n"},
      {{0, 0, 0, 0}, {10, 10, 10, 10}, "Duration: 10:10:10.010\n"},
  };
  for (const DurationCase& c : kCases) {
    char line[kDurationLineSize];
    formatDuration(elapsedMillis(toMillisOfDay(c.start), toMillisOfDay(c.end)),
                   line);
    // Compares up to the NUL, so the line feed counts too.
    EXPECT_STREQ(line, c.line) << describe(c);
  }
}

}  // namespace
