// The forced quit of an application that ignores the close request: takes the full 30 s grace.

#include "tests/certifier_lifecycle/lifecycle_fixture.h"

namespace {

using namespace LifecycleTesting;

TEST_F(LifecycleTest, ApplicationIgnoringTheCloseRequestIsForcedToQuit) {
  ASSERT_NO_FATAL_FAILURE(Bring({}, "ignore-sigterm"));
  ASSERT_TRUE(validator_->BeginTest(true));
  const pid_t pid = validator_->app.processInfo.Pid();
  testing::internal::CaptureStderr();
  const auto start = steady_clock::now();
  EXPECT_EQ(validator_->QuitApplication(), 0);
  EXPECT_GE(steady_clock::now() - start, seconds(30));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: Could not quit application gracefully in 30 seconds, force quitting\n");
  EXPECT_NE(kill(pid, 0), 0) << "the process is gone";
}

}  // namespace
