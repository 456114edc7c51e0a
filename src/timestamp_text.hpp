// One command-line argument, copied and owned for the run.
#ifndef ELAPSED_TIMESTAMP_TEXT_HPP_
#define ELAPSED_TIMESTAMP_TEXT_HPP_

#include <stddef.h>

// Owns a copy of a NUL-terminated text and releases it when it goes out of
// scope. A text as short as a reading stays inside the object; a longer one is
// copied to the heap.
class TimestampText {
 public:
  explicit TimestampText(const char* text);
  ~TimestampText();

  TimestampText(const TimestampText&) = delete;
  TimestampText& operator=(const TimestampText&) = delete;

  // The bytes of the text, followed by a NUL.
  const char* data() const { return data_; }
  // The number of bytes before that NUL.
  size_t size() const { return size_; }

 private:
  // A reading is at most 12 bytes; with its NUL, rounded up.
  static constexpr size_t kInlineCapacity = 16;

  size_t size_;
  char* data_;
  char inline_[kInlineCapacity];
};

#endif  // ELAPSED_TIMESTAMP_TEXT_HPP_
