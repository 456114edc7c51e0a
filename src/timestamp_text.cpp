#include "timestamp_text.hpp"

#include <stdlib.h>
#include <string.h>

TimestampText::TimestampText(const char* text) : size_(0), data_(inline_) {
  // Every reading fits inline, so the bytes are copied as they are counted
  // and only a longer text is measured to the end and taken to the heap.
  while (size_ < kInlineCapacity) {
    inline_[size_] = text[size_];
    if (text[size_] == '\0') return;
    ++size_;
  }
  size_ += strlen(text + size_);
  char* copy = static_cast<char*>(malloc(size_ + 1));
  if (copy == nullptr) {
    // A text too long to stay inline is longer than any reading, so its
    // shape is malformed; left empty, it is malformed just the same and the
    // run reports the same line.
    size_ = 0;
    inline_[0] = '\0';
    return;
  }
  memcpy(copy, text, size_ + 1);
  data_ = copy;
}

TimestampText::~TimestampText() {
  if (data_ != inline_) free(data_);
}
