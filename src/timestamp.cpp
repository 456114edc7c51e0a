#include "timestamp.hpp"

namespace {

// Distances from the first colon: the text ends ten bytes after it, the
// second colon stands three bytes after it and the period six.
constexpr std::string::size_type kLengthFromColon = 10;
constexpr std::string::size_type kSecondColon = 3;
constexpr std::string::size_type kSecondsSlot = 4;
constexpr std::string::size_type kPeriod = 6;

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

}  // namespace

int validateString(const std::string& text) {
  const std::string::size_type p = text.find(':');
  if (p != 1 && p != 2) return 1;
  if (text.size() - p != kLengthFromColon) return 1;
  if (text.find(':', p + 1) != p + kSecondColon) return 1;
  if (text.find('.', p + kSecondsSlot) != p + kPeriod) return 1;
  return 0;
}

int scanTimestamp(const std::string& text, int32_t* hours, int32_t* minutes,
                  int32_t* seconds, int32_t* millis) {
  // The separator that must come before each field; the first has none.
  static constexpr char kSeparators[] = {'\0', ':', ':', '.'};
  static constexpr int kWidths[] = {kHourWidth, kMinuteWidth, kSecondWidth,
                                    kMillisWidth};
  int32_t* const fields[] = {hours, minutes, seconds, millis};

  // Like sscanf, the scan stops at the first NUL.
  const char* cursor = text.c_str();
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
