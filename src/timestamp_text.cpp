#include "timestamp_text.hpp"

#include <stdlib.h>
#include <string.h>

TimestampText::TimestampText(const char* text)
    : size_(strlen(text)), data_(inline_) {
  if (size_ >= kInlineCapacity) {
    char* copy = static_cast<char*>(malloc(size_ + 1));
    if (copy == nullptr) {
      // A text too long to stay inline is longer than any reading, so its
      // shape is malformed; left empty, it is malformed just the same and the
      // run reports the same line.
      size_ = 0;
      inline_[0] = '\0';
      return;
    }
    data_ = copy;
  }
  memcpy(data_, text, size_ + 1);
}

TimestampText::~TimestampText() {
  if (data_ != inline_) free(data_);
}
