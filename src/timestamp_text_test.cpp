#include "timestamp_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Texts on both sides of the inline capacity, and well past it, keep every
// byte and their length; the copy is the object's own, not the argument.
TEST(TimestampTextTest, CopiesShortAndLongTexts) {
  const std::string kTexts[] = {"",
                                "1:02:03.004",
                                "12:34:56.789",
                                "12:34:56.7890ab",
                                "12:34:56.7890abc",
                                "12:34:56.7890abcd",
                                std::string(120000, '9')};
  for (const std::string& text : kTexts) {
    std::string argument = text;
    const TimestampText copy(argument.c_str());
    argument.assign(argument.size(), 'x');
    EXPECT_EQ(copy.size(), text.size()) << text.substr(0, 20);
    EXPECT_EQ(std::string(copy.data()), text) << text.substr(0, 20);
  }
}

}  // namespace
