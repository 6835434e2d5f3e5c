// The JUnit reader's own checks, apart from the report they read.

#include "tests/certifier/junit_check.h"

#include <gtest/gtest.h>

namespace JUnitCheck {
namespace {

// "-1" parses but is rejected as negative, so errors reads the same as the missing skipped.
TEST(JUnitCheckTest, CountsReadEachAttributeAndMarkWhatIsNoCount) {
  Suite suite;
  suite.attributes = {{"tests", "12"}, {"failures", "0"}, {"errors", "-1"}};
  EXPECT_EQ(CountsOf(suite), (Counts{.tests = 12, .failures = 0, .errors = -1, .skipped = -1}))
      << "a negative count and a missing one read alike";
  // Each one fails differently: empty text, a trailing or leading space, trailing letters, "0x3"
  // stopping after the 0, and a value beyond int.
  for (const char* notACount : {"", "3 ", " 3", "3x", "0x3", "99999999999"}) {
    suite.attributes["skipped"] = notACount;
    EXPECT_EQ(CountsOf(suite).skipped, -1) << '"' << notACount << '"';
  }
  EXPECT_EQ(::testing::PrintToString(CountsOf(suite)), "tests=12 failures=0 errors=-1 skipped=-1");
}

}  // namespace
}  // namespace JUnitCheck
