/*
 * Checks that WaitUntil stops asking once the condition holds and asks once more after its limit.
 */
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

namespace TestSupport {
namespace {

using namespace std::chrono_literals;

TEST(WaitUntilTest, ReturnsOnceTheConditionHolds) {
  int asked = 0;
  EXPECT_TRUE(WaitUntil([&] { return ++asked == 3; }, 10s, 1ms));
  EXPECT_EQ(asked, 3) << "not asked again once it held";
}

TEST(WaitUntilTest, GivesUpAfterTheLimitHavingAskedOnceMoreAtTheEnd) {
  int asked = 0;
  // With a 0ms limit the loop never runs, so only the final check asks.
  EXPECT_FALSE(WaitUntil([&] { return ++asked < 0; }, 0ms));
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(WaitUntil([] { return false; }, 20ms, 1ms));
}

}  // namespace
}  // namespace TestSupport
