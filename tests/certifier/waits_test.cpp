// PollApp and the timed waits: results, messages, the condition-before-limit order, and that a
// wait does not spin.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "certifier/catalogue/bodies.h"
#include "certifier/console/output.h"
#include "certifier/validator/validator.h"
#include "tests/certifier/hub_limits.h"

namespace {

using namespace std::chrono;
using TrcValidator::Validator;

// Each test opens this very process as the client application, so the application stays alive.
// What the waits see comes from the facts fields that each test sets.
class WaitsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(validator_.app.OpenClientProcess(static_cast<uint64_t>(getpid()))); }
  // verbose is shared by all tests, and the PollApp cases turn it on to see INFO lines, so it is
  // reset here.
  void TearDown() override { TrcValidator::verbose = false; }

  // Runs `action` on another thread after `delay`.
  void Later(milliseconds delay, std::function<void()> action) {
    // Only one Later per test: assigning to helper_ while it still holds a thread ends the
    // program. The delay and the action are copied into the thread.
    helper_ = std::thread([delay, action] {
      std::this_thread::sleep_for(delay);
      action();
    });
  }
  void JoinHelper() {
    if (helper_.joinable()) helper_.join();
  }
  // The destructor body runs before the members are destroyed, so a helper that is still sleeping
  // is joined before validator_ goes away.
  ~WaitsTest() override { JoinHelper(); }

  Validator validator_{CertifierTesting::WithHubLimits(1000, 10)};
  std::thread helper_;
};

// Adds user and system time, whole seconds plus microseconds / 1e6. For example, 1 s 250000 µs of
// user time and 50000 µs of system time give 1.3.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Each case gives the exit code to store in facts, the result PollApp must return, and the exact
// text expected on standard output and standard error.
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
  validator_.facts.exitCode = c.exitCode;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(validator_.PollApp(), c.result);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
}

// The case named StillRunning uses 259 and expects 0 with no output. A crash code is printed
// unsigned: 0xC0000005 prints as 3221225477.
INSTANTIATE_TEST_SUITE_P(
    Waits, PollAppTest,
    ::testing::Values(PollCase{"StillRunning", 259, 0, "", ""},
                      PollCase{"QuitWithZero", 0, TrcValidator::ResultAppQuit, "INFO: Application quit with exit code 0\n", ""},
                      PollCase{"Crashed", 3, TrcValidator::ResultAppCrashed, "", "ERROR: Application crashed with exit code 3\n"},
                      PollCase{"CrashCodePrintedUnsigned", 0xC0000005u, TrcValidator::ResultAppCrashed, "",
                               "ERROR: Application crashed with exit code 3221225477\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// No client process is opened, so PollApp returns 0 even though an exit code of 0 gives
// ResultAppQuit once one is open.
TEST(PollAppWithoutOwnerTest, NothingToCheckBeforeTheSessionOwnerIsOpened) {
  Validator validator{CertifierTesting::WithHubLimits(1000, 10)};
  validator.facts.exitCode = 0;
  EXPECT_EQ(validator.PollApp(), 0);
}

// Lost events are reported by each poll, so PollApp and then the recenter wait each return
// ResultEventsLost and each print the line, which gives two lines.
TEST_F(WaitsTest, LostEventsAreReportedAtEveryPoll) {
  validator_.facts.eventsLost = true;
  testing::internal::CaptureStderr();
  EXPECT_EQ(validator_.PollApp(), TrcValidator::ResultEventsLost);
  EXPECT_EQ(validator_.WaitForRecenterHandled(), TrcValidator::ResultEventsLost);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "INTERNAL ERROR: Events Lost\nINTERNAL ERROR: Events Lost\n");
}

// A limit of zero or less returns 0 before any poll. eventsLost is set to prove this, since a poll
// would have returned ResultEventsLost.
TEST_F(WaitsTest, WaitWhileRunningOfZeroReturnsWithoutAPoll) {
  validator_.facts.eventsLost = true;
  EXPECT_EQ(validator_.WaitWhileRunning(0), 0);
  EXPECT_EQ(validator_.WaitWhileRunning(-5), 0);
}

TEST_F(WaitsTest, WaitWhileRunningLastsItsTimeWithoutSpinning) {
  const auto start = steady_clock::now();
  const double cpu = CpuSeconds();
  EXPECT_EQ(validator_.WaitWhileRunning(600), 0);
  EXPECT_GE(steady_clock::now() - start, milliseconds(600));
  // 0.3 s of CPU over a 600 ms wait allows some polling but not a busy loop.
  EXPECT_LT(CpuSeconds() - cpu, 0.3) << "a wait pauses between polls";
}

// RUSAGE_THREAD counts only the calling thread, so a helper thread's switches do not count here.
// ru_nvcsw counts the times the thread gave up the processor on its own.
long VoluntarySwitchesOfThisThread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// A wait sleeps until something it watches changes or its limit comes: over one second it gives
// the processor up a handful of times, not once per millisecond.
TEST_F(WaitsTest, WaitWhileRunningSleepsUntilItsLimitWithoutPolling) {
  const long before = VoluntarySwitchesOfThisThread();
  EXPECT_EQ(validator_.WaitWhileRunning(1000), 0);
  // Fewer than 20 voluntary switches in one second. A loop that slept 1 ms between polls would
  // make about 1000.
  EXPECT_LT(VoluntarySwitchesOfThisThread() - before, 20);
}

TEST_F(WaitsTest, WaitWhileRunningEndsAtOnceWhenTheApplicationQuits) {
  // Exit code 0 is stored after 100 ms, and the wait must end with ResultAppQuit long before its
  // 10 s limit. The 5 s bound leaves room for a slow machine.
  Later(milliseconds(100), [this] { validator_.facts.exitCode = 0; });
  const auto start = steady_clock::now();
  EXPECT_EQ(validator_.WaitWhileRunning(10000), TrcValidator::ResultAppQuit);
  EXPECT_LT(steady_clock::now() - start, seconds(5));
}

// A nonzero sessionPid keeps the wait going. Exit code 0 does not end it, and it returns 0 once
// the helper clears sessionPid at about 300 ms.
TEST_F(WaitsTest, WaitForSessionEndIgnoresACleanQuit) {
  validator_.facts.sessionPid = 1234;
  validator_.facts.exitCode = 0;
  Later(milliseconds(300), [this] { validator_.facts.sessionPid = 0; });
  EXPECT_EQ(validator_.WaitForSessionEnd(), 0);
}

// A nonzero exit code ends the wait with ResultAppCrashed while sessionPid is still set. The error
// line is captured only to keep it off the console.
TEST_F(WaitsTest, WaitForSessionEndStopsOnACrash) {
  validator_.facts.sessionPid = 1234;
  validator_.facts.exitCode = 139;
  testing::internal::CaptureStderr();
  EXPECT_EQ(validator_.WaitForSessionEnd(), TrcValidator::ResultAppCrashed);
  testing::internal::GetCapturedStderr();
}

TEST_F(WaitsTest, RecenterWaitTimesOutAfterOneSecond) {
  validator_.facts.recenterPending = true;
  const auto start = steady_clock::now();
  EXPECT_EQ(validator_.WaitForRecenterHandled(), TrcValidator::ResultTimeout);
  EXPECT_GE(steady_clock::now() - start, milliseconds(1000));
}

// The flag clears at about 200 ms, inside the 1 s recenter limit, so the wait returns 0.
TEST_F(WaitsTest, RecenterWaitEndsWhenTheFlagClears) {
  validator_.facts.recenterPending = true;
  Later(milliseconds(200), [this] { validator_.facts.recenterPending = false; });
  EXPECT_EQ(validator_.WaitForRecenterHandled(), 0);
}

// The version is already set when the wait starts, so the first check of the condition succeeds
// before any limit is weighed.
TEST_F(WaitsTest, ConditionMetBeforeTheFirstLimitCheckWins) {
  validator_.facts.sdkVersion = 10113;
  EXPECT_EQ(validator_.WaitForSdkVersion(), 0);
}

TEST_F(WaitsTest, SdkVersionWaitTimesOutAfterFiveSeconds) {
  const auto start = steady_clock::now();
  EXPECT_EQ(validator_.WaitForSdkVersion(), TrcValidator::ResultTimeout);
  EXPECT_GE(steady_clock::now() - start, milliseconds(4999));
}

// Every limit comes from the timing record the Validator was built with.
TEST(WaitLimitsTest, LimitsComeFromTheTimingRecord) {
  TrcValidator::CertifierTiming timing;
  timing.recenterLimit = milliseconds(150);
  timing.sdkVersionLimit = milliseconds(200);
  Validator validator{CertifierTesting::WithHubLimits(1000, 10, timing)};
  validator.facts.recenterPending = true;
  auto start = steady_clock::now();
  EXPECT_EQ(validator.WaitForRecenterHandled(), TrcValidator::ResultTimeout);
  EXPECT_GE(steady_clock::now() - start, milliseconds(150));
  EXPECT_LT(steady_clock::now() - start, milliseconds(1000));
  start = steady_clock::now();
  EXPECT_EQ(validator.WaitForSdkVersion(), TrcValidator::ResultTimeout);
  EXPECT_GE(steady_clock::now() - start, milliseconds(200));
  EXPECT_LT(steady_clock::now() - start, milliseconds(4999));
}

// The test build's record: what only runs out when something is wrong shrinks, what a
// well-behaved application must meet does not.
TEST(WaitLimitsTest, ScaledRecordShortensLimitsAndWindowsButNotResponseLimitsOrPolls) {
  const TrcValidator::CertifierTiming real;
  // ScaledBy(0.1) shortens the session-end, cable, window and property-watch times. It keeps the
  // limits an application must meet, and the operator poll, exactly as in the real record.
  const TrcValidator::CertifierTiming scaled = real.ScaledBy(0.1);
  EXPECT_EQ(scaled.sessionEndLimit, milliseconds(3000));
  EXPECT_EQ(scaled.cableLimit, milliseconds(3000));
  EXPECT_EQ(scaled.window, milliseconds(1000));
  EXPECT_EQ(scaled.propertyWatch, milliseconds(3000));
  EXPECT_EQ(scaled.appReadyLimit, real.appReadyLimit);
  EXPECT_EQ(scaled.gracefulQuit, real.gracefulQuit);
  EXPECT_EQ(scaled.recenterLimit, real.recenterLimit);
  EXPECT_EQ(scaled.iadResponseLimit, real.iadResponseLimit);
  EXPECT_EQ(scaled.sdkVersionLimit, real.sdkVersionLimit);
  EXPECT_EQ(scaled.sessionConfirm, real.sessionConfirm);
  EXPECT_EQ(scaled.operatorPoll, real.operatorPoll);
}

// A key or a location is not in the event stream: a wait with a recheck interval looks at it again
// on its own, and no sooner than the interval asks.
TEST_F(WaitsTest, ConditionOutsideTheStreamIsCheckedAgainEveryInterval) {
  // The condition comes true on its fourth check. With a 100 ms recheck there are three intervals
  // between four checks, so the wait takes at least 300 ms, and checks stays at exactly 4.
  std::atomic<int> checks{0};
  const auto start = steady_clock::now();
  const int32_t result = validator_.WaitFor([&] { return ++checks == 4; },
                                            {.limit = seconds(10), .recheckEvery = milliseconds(100)});
  EXPECT_EQ(result, 0);
  EXPECT_GE(steady_clock::now() - start, milliseconds(300));
  EXPECT_EQ(checks.load(), 4);
}

TEST_F(WaitsTest, ConditionFirstIsCheckedBeforeTheApplication) {
  // Exit code 3 counts as a crash. With conditionFirst, the true condition returns 0 before the
  // application is looked at. With the default order, the crash is found first, reported, and
  // returned.
  validator_.facts.exitCode = 3;  // crashed
  EXPECT_EQ(validator_.WaitFor([] { return true; }, {.conditionFirst = true}), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(validator_.WaitFor([] { return true; }, {}), TrcValidator::ResultAppCrashed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Application crashed with exit code 3\n");
}

TEST_F(WaitsTest, IadResponseNeedsBothFlagsAndClearsThem) {
  // With only the eye-offset flag set, the first wait runs out. The render-pose flag is set 100 ms
  // into the second wait, which then returns 0 and clears both flags.
  validator_.facts.iadChanges.NoteEyeOffsetChanged();
  EXPECT_EQ(validator_.WaitForIadResponse(), TrcValidator::ResultTimeout);
  Later(milliseconds(100), [this] { validator_.facts.iadChanges.NoteRenderPoseChanged(); });
  EXPECT_EQ(validator_.WaitForIadResponse(), 0);
  EXPECT_FALSE(validator_.facts.iadChanges.EyeOffsetChanged());
  EXPECT_FALSE(validator_.facts.iadChanges.RenderPoseChanged());
}

// The first-frame wait never gives up before --max_time_to_frame would accept the frame: a frame
// that comes after the usual limit but within the option passes.
TEST(FirstFrameWaitTest, LastsAsLongAsMaxTimeToFrameAllows) {
  TrcValidator::CertifierTiming timing;
  // The usual outcome limit is 200 ms, but SetMaxTimeToFrame(1.5) allows 1.5 s. A frame at 600 ms
  // must therefore still be waited for and accepted.
  timing.outcomeLimit = milliseconds(200);
  timing.firstLayersGrace = milliseconds(50);
  Validator validator{CertifierTesting::WithHubLimits(1000, 10, timing)};
  ASSERT_TRUE(validator.app.OpenClientProcess(static_cast<uint64_t>(getpid())));
  validator.SetMaxTimeToFrame(1.5);
  // This thread stands in for the event thread, setting the facts that a first frame would set.
  std::thread frame([&validator] {
    std::this_thread::sleep_for(milliseconds(600));
    validator.facts.nonHeadLockedLayerSeen = true;
    validator.facts.firstLayersChecked = true;
    validator.facts.firstFrameDelay = 0.6;
  });
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const TrcValidator::Verdict verdict = TrcValidator::TestLaunchIntoVR(validator);
  frame.join();
  const std::string err = testing::internal::GetCapturedStderr();
  // The delay is printed with six decimals, so 0.6 appears as 0.600000.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "INFO: Time taken to submit the first frame: 0.600000 seconds\n");
  EXPECT_EQ(err, "");
  EXPECT_EQ(verdict, TrcValidator::Verdict::Passed) << err;
}

// A wait for the application that ends early says what ended it: lost events are not an
// application that ended.
struct EndedWaitCase {
  const char* name;
  uint32_t exitCode;
  bool eventsLost;
  // For example, "The application crashed".
  const char* endedBy;  // the ERROR line's start, before " while waiting for ..."
  const char* pollLine;  // what PollApp printed first, on standard error
};

class EndedWaitTest : public ::testing::TestWithParam<EndedWaitCase> {};

TEST_P(EndedWaitTest, FirstFrameAndFocusWaitsSayWhatEndedThem) {
  const EndedWaitCase& c = GetParam();
  // Each entry pairs a test function with the phrase that names its awaited event in the ERROR
  // line.
  const std::vector<std::pair<TrcValidator::Verdict (*)(Validator&), std::string>> waits = {
      {&TrcValidator::TestLaunchIntoVR, "the first frame"},
      {&TrcValidator::TestSubmitFramesWhenNotVisible, "the home application to take the focus"}};
  for (const auto& [test, awaited] : waits) {
    // Each wait gets a new Validator, so facts and the open process do not carry over from the
    // other wait.
    Validator validator{CertifierTesting::WithHubLimits(100, 10)};
    ASSERT_TRUE(validator.app.OpenClientProcess(static_cast<uint64_t>(getpid())));
    validator.facts.exitCode = c.exitCode;
    validator.facts.eventsLost = c.eventsLost;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(test(validator), TrcValidator::Verdict::Failed) << awaited;
    testing::internal::GetCapturedStdout();
    // The focus wait asks the (absent) framework first, which has its own lines.
    const std::string err = testing::internal::GetCapturedStderr();
    // The output must end with the poll's own line, if any, followed directly by the ERROR line
    // naming the cause and the awaited event.
    EXPECT_TRUE(err.ends_with(std::string(c.pollLine) + "ERROR: " + c.endedBy + " while waiting for " + awaited +
                              ".\n"))
        << err;
    // The catch-all wording "The application ended" must not appear, since each case names its own
    // cause.
    EXPECT_EQ(err.find("The application ended"), std::string::npos) << err;
  }
}

// In LostEvents the exit code says the application is still active, so the only cause left is the
// lost events.
INSTANTIATE_TEST_SUITE_P(
    Waits, EndedWaitTest,
    ::testing::Values(EndedWaitCase{"CleanQuit", 0, false, "The application quit", ""},
                      EndedWaitCase{"Crash", 3, false, "The application crashed",
                                    "ERROR: Application crashed with exit code 3\n"},
                      EndedWaitCase{"LostEvents", Platform::kStillActive, true, "Events were lost",
                                    "INTERNAL ERROR: Events Lost\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
