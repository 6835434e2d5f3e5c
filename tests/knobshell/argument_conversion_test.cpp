/*
 * Table-driven tests for knobshell's argument converters. ConvertInt and ConvertFloat take the
 * leading number of a word and accept leading whitespace and a sign. When they refuse a word, they
 * leave the destination as it was and fill in a message. The expected messages match the texts of
 * the exceptions from std::stoi and std::stof. ConvertBool accepts only the exact word "true".
 * ConvertThreeWay maps its two given words to 1 and 2 and anything else to 0.
 */
#include "knobshell/shell/argument_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Knobshell::ConvertBool;
using Knobshell::ConvertFloat;
using Knobshell::ConvertInt;
using Knobshell::ConvertThreeWay;

// One row of the integer table: value is checked only when converts is true, message only when it
// is false.
struct IntCase {
  const char* word;
  bool converts;
  int32_t value;        // when it converts
  const char* message;  // when it does not
};

// Names each instance in failure output by its input word rather than by the raw struct.
void PrintTo(const IntCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.word)); }

class IntConversion : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntConversion, TakesTheWholeLeadingNumberOrRefusesWithTheMessage) {
  const IntCase& c = GetParam();
  // 4242 is a sentinel: a refused word must leave it untouched.
  int32_t value = 4242;
  std::string message;
  ASSERT_EQ(ConvertInt(c.word, value, message), c.converts);
  if (c.converts) {
    EXPECT_EQ(value, c.value);
    // The message starts empty and must stay empty on success.
    EXPECT_EQ(message, "");
  } else {
    EXPECT_EQ(value, 4242) << "a refused word leaves the value alone";
    EXPECT_EQ(message, c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Words, IntConversion,
    ::testing::Values(IntCase{"12", true, 12, ""}, IntCase{"12abc", true, 12, ""},
                      IntCase{"  7", true, 7, ""}, IntCase{"\t7", true, 7, ""},
                      IntCase{"-5", true, -5, ""}, IntCase{"+3", true, 3, ""},
                      IntCase{"0x10", true, 0, ""}, IntCase{"007", true, 7, ""},
                      IntCase{"2147483647", true, 2147483647, ""},
                      IntCase{"-2147483648", true, -2147483647 - 1, ""},
                      IntCase{"2147483648", false, 0, "stoi argument out of range"},
                      IntCase{"-2147483649", false, 0, "stoi argument out of range"},
                      IntCase{"99999999999999999999999", false, 0, "stoi argument out of range"},
                      IntCase{"abc", false, 0, "invalid stoi argument"},
                      IntCase{"", false, 0, "invalid stoi argument"},
                      IntCase{"-", false, 0, "invalid stoi argument"},
                      IntCase{"x12", false, 0, "invalid stoi argument"}));

struct FloatCase {
  const char* word;
  bool converts;
  float value;
  const char* message;
};

void PrintTo(const FloatCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.word)); }

class FloatConversion : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatConversion, TakesTheWholeLeadingNumberOrRefusesWithTheMessage) {
  const FloatCase& c = GetParam();
  float value = 42.0f;
  std::string message;
  ASSERT_EQ(ConvertFloat(c.word, value, message), c.converts);
  if (c.converts) {
    // EXPECT_FLOAT_EQ allows a few units in the last place of difference.
    EXPECT_FLOAT_EQ(value, c.value);
  } else {
    EXPECT_EQ(value, 42.0f);
    EXPECT_EQ(message, c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Words, FloatConversion,
    ::testing::Values(FloatCase{"2.5", true, 2.5f, ""}, FloatCase{"2.5x", true, 2.5f, ""},
                      FloatCase{".5", true, 0.5f, ""}, FloatCase{"-1e3", true, -1000.0f, ""},
                      FloatCase{" 90", true, 90.0f, ""},
                      FloatCase{"1e40", false, 0, "stof argument out of range"},
                      FloatCase{"-1e40", false, 0, "stof argument out of range"},
                      FloatCase{"nope", false, 0, "invalid stof argument"},
                      FloatCase{"", false, 0, "invalid stof argument"},
                      FloatCase{"-", false, 0, "invalid stof argument"}));

TEST(BoolConversion, OnlyTheExactWordTrueIsTrue) {
  EXPECT_TRUE(ConvertBool("true"));
  // Case variants, numerals, trailing characters and the empty word are all false.
  for (const char* word : {"True", "TRUE", "1", "yes", "true ", "truex", "", "false"}) {
    EXPECT_FALSE(ConvertBool(word)) << word;
  }
}

TEST(ThreeWayConversion, MapsTheTwoWordsCaseSensitivelyAndEverythingElseToTheDefault) {
  EXPECT_EQ(ConvertThreeWay("normal", "normal", "hq"), 1);
  EXPECT_EQ(ConvertThreeWay("hq", "normal", "hq"), 2);
  // Matching is case-sensitive, so "Normal" and "HQ" fall to the default 0.
  EXPECT_EQ(ConvertThreeWay("Normal", "normal", "hq"), 0);
  EXPECT_EQ(ConvertThreeWay("HQ", "normal", "hq"), 0);
  EXPECT_EQ(ConvertThreeWay("default", "normal", "hq"), 0);
}

}  // namespace
