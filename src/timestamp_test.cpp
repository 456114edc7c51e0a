#include "timestamp.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "sscanf_oracle.hpp"

namespace {

// Shows control bytes and bytes above 0x7e as \xNN, so that a failure names
// its case legibly.
std::string escaped(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

TEST(ValidateStringTest, AcceptsWellFormedShapes) {
  const char* const kGood[] = {
      "12:34:56.789", "1:02:03.004", "00:00:00.000",
      // The shape fixes only where the separators stand; what fills the
      // slots is left to the scan.
      "ab:cd:ef.ghi", "x:  :  .   ", "12:34::5.678", "12:5 :00.000",
      "1.:00:00.000", "12:34:56.:::", "+1:-2:+3.-45"};
  for (const std::string text : kGood) {
    EXPECT_EQ(validateString(TimestampText(text.c_str())), 0) << escaped(text);
  }
}

TEST(ValidateStringTest, RejectsMalformedShapes) {
  const char* const kBad[] = {
      "",               // no colon
      "12-34-56.789",   // no colon
      "123:00:00.000",  // first colon at position 3
      ":12:34:56.78",   // first colon at position 0
      // A colon at position 0 comes before the one the length points at.
      ":1:00:00.000",   // colons at 0 and 2: the hour slot's colon is not first
      "::00:00.000",    // colons at 0 and 1
      ":00:00.000",     // first colon at 0, ten bytes after it to the end
      "12:34:56.78",    // one byte short
      "12:34:56.7890",  // one byte long
      "1:02:03.00",     // one-digit hour, one byte short
      "1:02:03.0045",   // one-digit hour, one byte long
      "01:2:03.0045",   // second colon one byte early
      "12:34.56:789",   // second colon four bytes late
      "12:3456.7:89",   // second colon missing, a colon after the period
      "12:34:56,789",   // no period
      "12:34:5.6789",   // period one byte early
      "12:34:56:789",   // colon where the period belongs
      "12:34:567.89",   // period one byte late
  };
  for (const std::string text : kBad) {
    EXPECT_EQ(validateString(TimestampText(text.c_str())), 1) << escaped(text);
  }
}

struct ScanCase {
  const char* text;
  int converted;
  int32_t fields[kReadingFields];  // only the converted ones are compared
};

TEST(ScanTimestampTest, ConvertsFieldsLikeSscanf) {
  const ScanCase kCases[] = {
      {"1:02:03.004", 4, {1, 2, 3, 4}},
      {"23:59:59.999", 4, {23, 59, 59, 999}},
      {"24:00:00.000", 4, {24, 0, 0, 0}},
      {"-1:00:00.000", 4, {-1, 0, 0, 0}},
      {"+1:00:00.000", 4, {1, 0, 0, 0}},
      {"12:34:56.-12", 4, {12, 34, 56, -12}},
      {" 1:00:00.000", 4, {1, 0, 0, 0}},
      {"\t1:\n5:\v6.\f\r7", 4, {1, 5, 6, 7}},
      {"12: 5:00.000", 4, {12, 5, 0, 0}},
      // Milliseconds are an integer, not a fraction.
      {"12:34:56.5xy", 4, {12, 34, 56, 5}},
      {"12:34:56.050", 4, {12, 34, 56, 50}},
      // A sign counts toward the width, white space does not.
      {"12:34:56.+99", 4, {12, 34, 56, 99}},
      {"12:34:56.  99", 4, {12, 34, 56, 99}},
      {"12:34:56.1234", 4, {12, 34, 56, 123}},
      {"12:3a:56.789", 2, {12, 3}},
      {"1x:00:00.000", 1, {1}},
      {"12:5 :00.000", 2, {12, 5}},
      {"12:34:56.   ", 3, {12, 34, 56}},
      {"12:34::5.678", 2, {12, 34}},
      {"12 :34:56.789", 1, {12}},  // no white space before a separator
      {"123:00:00.000", 1, {12}},  // the width ends the hour
      {"-12:00:00.000", 1, {-1}},
      {"+:00:00.000", 0, {}},  // a sign alone is no number
      {"12:-:00.000", 1, {12}},
      {"ab:cd:ef.ghi", 0, {}},
      {"\x80"
       "1:00:00.000",
       0,
       {}},
      {"", -1, {}},  // the text ends before the first number
      {" \t\n", -1, {}},
      {"12", 1, {12}},
      {"12:", 1, {12}},
      {"12:34:56.", 3, {12, 34, 56}},
  };
  for (const ScanCase& c : kCases) {
    int32_t fields[kReadingFields] = {};
    EXPECT_EQ(
        scanTimestamp(TimestampText(c.text), &fields[kHours], &fields[kMinutes],
                      &fields[kSeconds], &fields[kMillis]),
        c.converted)
        << escaped(c.text);
    for (int i = 0; i < c.converted; ++i) {
      EXPECT_EQ(fields[i], c.fields[i]) << escaped(c.text) << " field " << i;
    }
  }
}

// The scan is checked against the C library's own sscanf on many texts: the
// same count, and the same value in every converted field.
void expectSameAsSscanf(const std::string& text) {
  ASSERT_EQ(differenceFromSscanf(text), "") << escaped(text);
}

TEST(ScanTimestampTest, MatchesSscanfOnEveryOneByteChange) {
  const std::string kBases[] = {"12:34:56.789", "1:02:03.004", "-1:+2: 3.-04"};
  for (const std::string& base : kBases) {
    for (std::string::size_type at = 0; at <= base.size(); ++at) {
      for (int byte = 1; byte <= 0xff; ++byte) {
        const char c = static_cast<char>(byte);
        std::string inserted = base;
        inserted.insert(at, 1, c);
        expectSameAsSscanf(inserted);
        if (at < base.size()) {
          std::string replaced = base;
          replaced[at] = c;
          expectSameAsSscanf(replaced);
        }
      }
      expectSameAsSscanf(base.substr(0, at));
    }
  }
}

TEST(ScanTimestampTest, MatchesSscanfOnTextsOfMixedClasses) {
  // One byte of each class the scan treats apart: digits, each kind of white
  // space, signs, both separators, letters, and bytes above 0x7f.
  const char kAlphabet[] = "0179 \t\n\v\f\r+-:.a\x80\xa0\xff";
  const std::string::size_type kAlphabetSize = sizeof kAlphabet - 1;
  // A fixed linear congruential sequence keeps the texts the same on every
  // run and every platform.
  uint32_t state = 12345;
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    state = state * 1103515245u + 12345u;
    const uint32_t length = (state >> 16) % 14;
    for (uint32_t j = 0; j < length; ++j) {
      state = state * 1103515245u + 12345u;
      text += kAlphabet[(state >> 16) % kAlphabetSize];
    }
    expectSameAsSscanf(text);
  }
}

TEST(CheckTest, AcceptsReadingsInRange) {
  const int32_t kGood[][kReadingFields] = {
      {0, 0, 0, 0}, {23, 59, 59, 999}, {12, 30, 30, 500}};
  for (const auto& r : kGood) {
    EXPECT_EQ(check(r[kHours], r[kMinutes], r[kSeconds], r[kMillis]), 0)
        << r[kHours] << ' ' << r[kMinutes] << ' ' << r[kSeconds] << ' '
        << r[kMillis];
  }
}

TEST(CheckTest, RejectsEachFieldOutOfRange) {
  const int32_t kBad[][kReadingFields] = {
      {24, 0, 0, 0},     {-1, 0, 0, 0},    {0, 60, 0, 0},   {0, -1, 0, 0},
      {0, 0, 60, 0},     {0, 0, -1, 0},    {0, 0, 0, 1000}, {0, 0, 0, -1},
      {99, 99, 99, 999}, {-9, -9, -9, -99}};
  for (const auto& r : kBad) {
    EXPECT_EQ(check(r[kHours], r[kMinutes], r[kSeconds], r[kMillis]), 1)
        << r[kHours] << ' ' << r[kMinutes] << ' ' << r[kSeconds] << ' '
        << r[kMillis];
  }
}

}  // namespace
