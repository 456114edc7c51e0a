#include "timestamp.hpp"

#include <stddef.h>

namespace {

// The first colon stands at position 1 or 2. Distances from it: the text ends
// ten bytes after it, the second colon stands three bytes after it and the
// period six.
constexpr size_t kFirstColonMin = 1;
constexpr size_t kFirstColonMax = 2;
constexpr size_t kLengthFromColon = 10;
constexpr size_t kSecondColon = 3;
constexpr size_t kSecondsSlot = 4;
constexpr size_t kPeriod = 6;

constexpr int kHourWidth = 2;
constexpr int kMinuteWidth = 2;
constexpr int kSecondWidth = 2;
constexpr int kMillisWidth = 3;

constexpr int32_t kMaxHour = 23;
constexpr int32_t kMaxMinute = 59;
constexpr int32_t kMaxSecond = 59;
constexpr int32_t kMaxMillis = 999;

// The C locale's white space: space, \t, \n, \v, \f and \r.
bool isSpace(char c) { return c == ' ' || ('\t' <= c && c <= '\r'); }

bool isDigit(char c) { return '0' <= c && c <= '9'; }

enum class Conversion { kDone, kNoNumber, kEndOfText };

// One "%Nd" conversion at `*cursor` with a field width of `width`: white space
// before the number is skipped and not counted, a sign counts toward the
// width, and a sign alone is no number.
Conversion convertNumber(const char** cursor, int width, int32_t* value) {
  const char* p = *cursor;
  while (isSpace(*p)) ++p;
  if (*p == '\0') return Conversion::kEndOfText;
  const bool negative = *p == '-';
  int used = 0;
  if (*p == '+' || *p == '-') {
    ++p;
    ++used;
  }
  const char* const digits = p;
  int32_t magnitude = 0;
  while (used < width && isDigit(*p)) {
    magnitude = magnitude * 10 + (*p - '0');
    ++p;
    ++used;
  }
  if (p == digits) return Conversion::kNoNumber;
  *value = negative ? -magnitude : magnitude;
  *cursor = p;
  return Conversion::kDone;
}

bool inRange(int32_t value, int32_t max) { return 0 <= value && value <= max; }

constexpr size_t kNotFound = static_cast<size_t>(-1);

// Returns the position of the first `c` in `text` at or after `from`, or
// kNotFound.
size_t find(const TimestampText& text, char c, size_t from) {
  for (size_t i = from; i < text.size(); ++i) {
    if (text.data()[i] == c) return i;
  }
  return kNotFound;
}

}  // namespace

int validateString(const TimestampText& text) {
  // The first colon stands at position 1 or 2 and the text ends ten bytes
  // after it, so the length alone says where that colon has to be, and a text
  // of any other length is turned down without being searched.
  if (text.size() < kFirstColonMin + kLengthFromColon ||
      text.size() > kFirstColonMax + kLengthFromColon) {
    return 1;
  }
  const size_t p = text.size() - kLengthFromColon;
  if (find(text, ':', 0) != p) return 1;
  if (find(text, ':', p + 1) != p + kSecondColon) return 1;
  if (find(text, '.', p + kSecondsSlot) != p + kPeriod) return 1;
  return 0;
}

int scanTimestamp(const TimestampText& text, int32_t* hours, int32_t* minutes,
                  int32_t* seconds, int32_t* millis) {
  // The separator that must come before each field; the first has none.
  static constexpr char kSeparators[] = {'\0', ':', ':', '.'};
  static constexpr int kWidths[] = {kHourWidth, kMinuteWidth, kSecondWidth,
                                    kMillisWidth};
  int32_t* const fields[] = {hours, minutes, seconds, millis};

  // Like sscanf, the scan stops at the first NUL.
  const char* cursor = text.data();
  int converted = 0;
  for (int i = 0; i < kReadingFields; ++i) {
    if (kSeparators[i] != '\0') {
      if (*cursor != kSeparators[i]) return converted;
      ++cursor;
    }
    switch (convertNumber(&cursor, kWidths[i], fields[i])) {
      case Conversion::kDone:
        ++converted;
        break;
      case Conversion::kNoNumber:
        return converted;
      case Conversion::kEndOfText:
        return converted == 0 ? -1 : converted;
    }
  }
  return converted;
}

int check(int32_t hours, int32_t minutes, int32_t seconds, int32_t millis) {
  if (!inRange(hours, kMaxHour)) return 1;
  if (!inRange(minutes, kMaxMinute)) return 1;
  if (!inRange(seconds, kMaxSecond)) return 1;
  if (!inRange(millis, kMaxMillis)) return 1;
  return 0;
}
