// PollApp and the timed waits: results, messages, the condition-before-limit order, and that a
// wait does not spin.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "certifier/output.h"
#include "certifier/validator.h"

namespace {

using namespace std::chrono;
using TrcValidator::Validator;

class WaitsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(validator_.OpenClientProcess(static_cast<uint64_t>(getpid()))); }
  void TearDown() override { TrcValidator::verbose = false; }

  // Runs `action` on another thread after `delay`.
  void Later(milliseconds delay, std::function<void()> action) {
    helper_ = std::thread([delay, action] {
      std::this_thread::sleep_for(delay);
      action();
    });
  }
  void JoinHelper() {
    if (helper_.joinable()) helper_.join();
  }
  ~WaitsTest() override { JoinHelper(); }

  Validator validator_{TrcValidator::HubOptions{1000, 10}};
  std::thread helper_;
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct PollCase {
  const char* name;
  uint32_t exitCode;
  int32_t result;
  const char* out;
  const char* err;
};

class PollAppTest : public WaitsTest, public ::testing::WithParamInterface<PollCase> {};

TEST_P(PollAppTest, ReadsTheExitCode) {
  const PollCase& c = GetParam();
  TrcValidator::verbose = true;
  validator_.exitCode = c.exitCode;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(validator_.PollApp(), c.result);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, PollAppTest,
    ::testing::Values(PollCase{"StillRunning", 259, 0, "", ""},
                      PollCase{"QuitWithZero", 0, TrcValidator::ResultAppQuit, "INFO: Application quit with exit code 0\n", ""},
                      PollCase{"Crashed", 3, TrcValidator::ResultAppCrashed, "", "ERROR: Application crashed with exit code 3\n"},
                      PollCase{"CrashCodePrintedUnsigned", 0xC0000005u, TrcValidator::ResultAppCrashed, "",
                               "ERROR: Application crashed with exit code 3221225477\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PollAppWithoutOwnerTest, NothingToCheckBeforeTheSessionOwnerIsOpened) {
  Validator validator{TrcValidator::HubOptions{1000, 10}};
  validator.exitCode = 0;
  EXPECT_EQ(validator.PollApp(), 0);
}

TEST_F(WaitsTest, LostEventsAreReportedAtEveryPoll) {
  validator_.eventsLost = true;
  testing::internal::CaptureStderr();
  EXPECT_EQ(validator_.PollApp(), TrcValidator::ResultEventsLost);
  EXPECT_EQ(validator_.WaitForRecenterHandled(), TrcValidator::ResultEventsLost);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "INTERNAL ERROR: Events Lost\nINTERNAL ERROR: Events Lost\n");
}

TEST_F(WaitsTest, WaitWhileRunningOfZeroReturnsWithoutAPoll) {
  validator_.eventsLost = true;
  EXPECT_EQ(validator_.WaitWhileRunning(0), 0);
  EXPECT_EQ(validator_.WaitWhileRunning(-5), 0);
}

TEST_F(WaitsTest, WaitWhileRunningLastsItsTimeWithoutSpinning) {
  const auto start = steady_clock::now();
  const double cpu = CpuSeconds();
  EXPECT_EQ(validator_.WaitWhileRunning(600), 0);
  EXPECT_GE(steady_clock::now() - start, milliseconds(600));
  EXPECT_LT(CpuSeconds() - cpu, 0.3) << "a wait pauses between polls";
}

TEST_F(WaitsTest, WaitWhileRunningEndsAtOnceWhenTheApplicationQuits) {
  Later(milliseconds(100), [this] { validator_.exitCode = 0; });
  const auto start = steady_clock::now();
  EXPECT_EQ(validator_.WaitWhileRunning(10000), TrcValidator::ResultAppQuit);
  EXPECT_LT(steady_clock::now() - start, seconds(5));
}

TEST_F(WaitsTest, WaitForSessionEndIgnoresACleanQuit) {
  validator_.sessionPid = 1234;
  validator_.exitCode = 0;
  Later(milliseconds(300), [this] { validator_.sessionPid = 0; });
  EXPECT_EQ(validator_.WaitForSessionEnd(), 0);
}

TEST_F(WaitsTest, WaitForSessionEndStopsOnACrash) {
  validator_.sessionPid = 1234;
  validator_.exitCode = 139;
  testing::internal::CaptureStderr();
  EXPECT_EQ(validator_.WaitForSessionEnd(), TrcValidator::ResultAppCrashed);
  testing::internal::GetCapturedStderr();
}

TEST_F(WaitsTest, RecenterWaitTimesOutAfterOneSecond) {
  validator_.recenterPending = true;
  const auto start = steady_clock::now();
  EXPECT_EQ(validator_.WaitForRecenterHandled(), TrcValidator::ResultTimeout);
  EXPECT_GE(steady_clock::now() - start, milliseconds(1000));
}

TEST_F(WaitsTest, RecenterWaitEndsWhenTheFlagClears) {
  validator_.recenterPending = true;
  Later(milliseconds(200), [this] { validator_.recenterPending = false; });
  EXPECT_EQ(validator_.WaitForRecenterHandled(), 0);
}

TEST_F(WaitsTest, ConditionMetBeforeTheFirstLimitCheckWins) {
  validator_.sdkVersion = 10113;
  EXPECT_EQ(validator_.WaitForSdkVersion(), 0);
}

TEST_F(WaitsTest, SdkVersionWaitTimesOutAfterFiveSeconds) {
  const auto start = steady_clock::now();
  EXPECT_EQ(validator_.WaitForSdkVersion(), TrcValidator::ResultTimeout);
  EXPECT_GE(steady_clock::now() - start, milliseconds(4999));
}

TEST_F(WaitsTest, IadResponseNeedsBothFlagsAndClearsThem) {
  validator_.eyeOffsetChanged = true;
  EXPECT_EQ(validator_.WaitForIadResponse(), TrcValidator::ResultTimeout);
  Later(milliseconds(100), [this] { validator_.renderPoseChanged = true; });
  EXPECT_EQ(validator_.WaitForIadResponse(), 0);
  EXPECT_FALSE(validator_.eyeOffsetChanged.load());
  EXPECT_FALSE(validator_.renderPoseChanged.load());
}

}  // namespace
