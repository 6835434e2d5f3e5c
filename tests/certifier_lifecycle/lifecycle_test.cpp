// One test's lifecycle, driven through the Validator against the simulated runtime and the sample
// application: launch, the session's acceptance, the load wait, the record as the application acts,
// the health checks and the graceful quit.

#include "tests/certifier_lifecycle/lifecycle_fixture.h"
#include "tests/support/debug_client.h"

namespace {

using namespace LifecycleTesting;

// Called with true, BeginTest prints the dismissal line. The session the record holds must belong
// to the launched process's pid, and the session's creation time must be set.
TEST_F(LifecycleTest, SessionIsAcceptedOnceTheWarningIsDismissed) {
  ASSERT_NO_FATAL_FAILURE(Bring());
  testing::internal::CaptureStdout();
  ASSERT_TRUE(validator_->BeginTest(true));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(Contains(out, "INFO: Dismissing the health and safety warning\n")) << out;
  EXPECT_EQ(validator_->facts.sessionPid.load(), static_cast<uint64_t>(validator_->app.processInfo.Pid()));
  EXPECT_TRUE(validator_->app.HasClientProcess());
  EXPECT_GT(validator_->facts.sessionCreatedTime.load(), 0.0);

  testing::internal::CaptureStdout();
  const auto start = steady_clock::now();
  // The verdict line is followed by an empty line. EndTest then clears the session pid to 0 and
  // stores one result under the given name; it must finish within 10 s.
  EXPECT_EQ(validator_->EndTest("TestOne", TrcValidator::Verdict::Passed), TrcValidator::Verdict::Passed);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "INFO: Cleaning up...\nTest PASSED\n\n");
  EXPECT_LT(steady_clock::now() - start, seconds(10)) << "the application honours the close request";
  EXPECT_FALSE(validator_->app.appStarted);
  EXPECT_EQ(validator_->facts.sessionPid.load(), 0u) << "reset";
  ASSERT_EQ(validator_->results.size(), 1u);
  EXPECT_EQ(validator_->results[0].name, "TestOne");
}

TEST_F(LifecycleTest, RecordFollowsWhatTheApplicationDoes) {
  ASSERT_NO_FATAL_FAILURE(Bring());
  ASSERT_TRUE(validator_->BeginTest(false));
  Validator& v = *validator_;
  // The one-shot facts below are read only after more than ten frames, so the application has been
  // running steadily when they are checked.
  EXPECT_TRUE(WaitUntil([&] { return v.facts.framesSubmitted.load() > 10; }));
  EXPECT_EQ(v.facts.sdkVersion.load(), 10113);
  EXPECT_GE(v.facts.firstFrameDelay.load(), 0.0);
  EXPECT_TRUE(v.facts.firstLayersChecked.load());
  EXPECT_TRUE(v.facts.nonHeadLockedLayerSeen.load());
  EXPECT_TRUE(v.facts.sessionStatus.visible.load());
  EXPECT_TRUE(WaitUntil([&] { return v.facts.CommitsVisible() > 0; }));
  EXPECT_EQ(v.facts.CommitsNotVisible(), 0);
  EXPECT_GT(v.facts.renderDescCalls.Get(0), 0);
  EXPECT_GT(v.facts.renderDescCalls.Get(1), 0);
  EXPECT_TRUE(v.facts.iadChanges.EyeOffsetChanged()) << "the first render description differs from zero";
  EXPECT_EQ(v.facts.exitCode.load(), 259u);

  // The flag is raised before the request is sent, so only the application's handling can clear
  // it; raising it afterwards could miss a quick response.
  v.facts.recenterPending = true;
  v.hubRemote.RequestAppShouldRecenter(v.facts.sessionPid.load());
  EXPECT_TRUE(WaitUntil([&] { return !v.facts.recenterPending.load(); }));

  // The IAD record is cleared before the fake IAD is set, so WaitForIadResponse judges only the
  // response to the new value of 0.07.
  v.facts.iadChanges.Clear();
  ASSERT_TRUE(v.SetFakeIadEnabled(true));
  ASSERT_TRUE(v.SetFakeIad(0.07f));
  EXPECT_EQ(v.WaitForIadResponse(), 0);

  v.hubRemote.RequestLocation("UM");
  EXPECT_TRUE(WaitUntil([&] { return !v.facts.sessionStatus.visible.load(); }));
  // Commits are cleared after visibility is already lost, so commits made while still visible
  // don't count; the 500 ms sleep gives the application time to commit if it would.
  v.facts.commits.Clear();
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_EQ(v.facts.CommitsNotVisible(), 0) << "the well-behaved application stops committing";

  TestSupport::DebugClient debug;
  ASSERT_TRUE(debug.Connect());
  debug.SetDbgMode();
  int64_t status = -1;
  // A status of 0 means the unplug command ran. The record must then show the display interrupted,
  // and clear that once "display.hdmi 1" reattaches it.
  debug.Run("display.hdmi 0", status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(WaitUntil([&] { return v.facts.displayInterrupted.load(); }));
  debug.Run("display.hdmi 1", status);
  EXPECT_TRUE(WaitUntil([&] { return !v.facts.displayInterrupted.load(); }));
}

TEST_F(LifecycleTest, LoadWaitOfZeroStartsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Bring());
  testing::internal::CaptureStdout();
  ASSERT_TRUE(validator_->BeginTest(false));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(out.ends_with("INFO: Waiting for the application to run for 0 seconds before testing begins...\n")) << out;
}

// The message names whole seconds, so 2500 ms prints as 2, but the wait itself still lasts the
// full 2500 ms.
TEST_F(LifecycleTest, LoadWaitOf2500MillisecondsNamesTwoSeconds) {
  ASSERT_NO_FATAL_FAILURE(Bring());
  validator_->loadTimeMs = 2500;
  testing::internal::CaptureStdout();
  const auto start = steady_clock::now();
  ASSERT_TRUE(validator_->BeginTest(false));
  const auto elapsed = steady_clock::now() - start;
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(out.ends_with("INFO: Waiting for the application to run for 2 seconds before testing begins...\n")) << out;
  EXPECT_GE(elapsed, milliseconds(2500));
}

// The application must outlive BeginTest's start-up wait, which by itself takes 2 to 5 s (the
// session is confirmed a second after it appears, the location is asked once a second and the
// health and safety warning is dismissed on the way): an end at 4 s sometimes came while starting.
constexpr const char* kCrashAfterStart = "crash-after=8000";
// The clean exit gets the same 8000 ms margin as the crash, so it too comes after BeginTest has
// returned.
constexpr const char* kExitAfterStart = "exit-after=8000";

TEST_F(LifecycleTest, CrashIsReportedWithItsExitCode) {
  ASSERT_NO_FATAL_FAILURE(Bring({}, kCrashAfterStart));
  ASSERT_TRUE(validator_->BeginTest(true));
  testing::internal::CaptureStderr();
  // Within the 20000 ms limit, the wait ends on the crash and reports its exit code on stderr.
  EXPECT_EQ(validator_->WaitWhileRunning(20000), TrcValidator::ResultAppCrashed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Application crashed with exit code 134\n");
}

TEST_F(LifecycleTest, CleanExitIsReportedAsAQuit) {
  ASSERT_NO_FATAL_FAILURE(Bring({}, kExitAfterStart));
  ASSERT_TRUE(validator_->BeginTest(true));
  // The quit line is checked only with verbose on. It is switched back off before the expectation
  // so later tests print as usual, and EXPECT doesn't abort before that.
  TrcValidator::verbose = true;
  testing::internal::CaptureStdout();
  EXPECT_EQ(validator_->WaitWhileRunning(20000), TrcValidator::ResultAppQuit);
  const std::string out = testing::internal::GetCapturedStdout();
  TrcValidator::verbose = false;
  EXPECT_TRUE(Contains(out, "INFO: Application quit with exit code 0\n")) << out;
}

// Both the running wait and the recenter wait end with ResultEventsLost, each printing its own
// line, so once events are lost every later wait reports it too.
TEST_F(LifecycleTest, LostEventsEndEveryWait) {
  // Without the compositor's events only the application's count, so the loss comes after its session.
  ASSERT_NO_FATAL_FAILURE(Bring({"--no-compositor-events", "--drop-events=2000:50"}));
  ASSERT_TRUE(validator_->BeginTest(true));
  testing::internal::CaptureStderr();
  EXPECT_EQ(validator_->WaitWhileRunning(20000), TrcValidator::ResultEventsLost);
  EXPECT_EQ(validator_->WaitForRecenterHandled(), TrcValidator::ResultEventsLost);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "INTERNAL ERROR: Events Lost\nINTERNAL ERROR: Events Lost\n");
}

}  // namespace
