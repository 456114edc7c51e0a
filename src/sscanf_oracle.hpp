// Test support: the C library's sscanf as the oracle for the scan, shared by
// the unit tests and the fuzzer.
#ifndef ELAPSED_SSCANF_ORACLE_HPP_
#define ELAPSED_SSCANF_ORACLE_HPP_

#include <cstdint>
#include <cstdio>
#include <string>

#include "timestamp.hpp"

// Returns "" when scanTimestamp and sscanf with the same pattern convert the
// same number of fields of `text` to the same values, else what differs.
inline std::string differenceFromSscanf(const std::string& text) {
  int32_t ours[kReadingFields] = {};
  int theirs[kReadingFields] = {};
  const int ourCount =
      scanTimestamp(TimestampText(text.c_str()), &ours[kHours], &ours[kMinutes],
                    &ours[kSeconds], &ours[kMillis]);
  const int theirCount =
      std::sscanf(text.c_str(), "%02d:%02d:%02d.%03d", &theirs[kHours],
                  &theirs[kMinutes], &theirs[kSeconds], &theirs[kMillis]);
  if (ourCount != theirCount) {
    return "scan converted " + std::to_string(ourCount) + " fields, sscanf " +
           std::to_string(theirCount);
  }
  for (int i = 0; i < ourCount; ++i) {
    if (ours[i] != theirs[i]) {
      return "field " + std::to_string(i) + ": scan read " +
             std::to_string(ours[i]) + ", sscanf " + std::to_string(theirs[i]);
    }
  }
  return "";
}

#endif  // ELAPSED_SSCANF_ORACLE_HPP_
