// Fault switches of the application's life on the event stream: requests it ignores, the ways it
// ends, the display's loss, and the processes and libraries it brings along.

#include <filesystem>
#include <thread>

#include "platform/module_list.h"
#include "sim/app/app_config.h"
#include "tests/sim_app/sample_app_stream.h"

namespace SampleAppStream {
namespace {

using namespace VLM::Telemetry;
using namespace std::chrono_literals;

constexpr int kAbortExitCode = 128 + 6;  // ended by SIGABRT

// A process that has not exited reports kStillActive as its exit code.
bool StillRunning(const Platform::ChildProcess& process) { return process.ExitCode() == Platform::kStillActive; }

TEST_F(SampleAppStreamTest, IgnoreRecenterLeavesTheFlagSet) {
  StartService();
  Launch("ignore-recenter");
  WaitUntilRendering(appPid);
  // The recenter request must reach the app as a status with ShouldRecenter set before the 1.5 s
  // wait begins. During that wait no RecenterFlagCleared may appear.
  ASSERT_TRUE(hub->RequestAppShouldRecenter(appPid));
  ASSERT_TRUE(recorder->WaitFor(
      [this](const TelemetryEvent& e) {
        return TestSupport::IsEvent(e, EventType::SessionStatusReturned, appPid) &&
               SessionStatusReturnedEvent(e).ShouldRecenter();
      },
      5s));
  std::this_thread::sleep_for(1500ms);
  recorder->Settle();
  EXPECT_EQ(CountOf(EventType::RecenterFlagCleared), 0u);
  ExpectBehaviours(kEveryBehaviour);
  // Even with the flag left set, closing must still end the app with success.
  EXPECT_EQ(Close(), SampleApp::kExitSuccess);
}

TEST_F(SampleAppStreamTest, IgnoreQuitKeepsItsSessionWhenAskedToQuit) {
  StartService();
  Launch("ignore-quit");
  WaitUntilRendering(appPid);
  // Moving to APP_CLOSE and answering the prompt makes the app's status ask it to quit, which is
  // awaited through ShouldQuit.
  ASSERT_TRUE(hub->RequestLocation("APP_CLOSE"));
  ASSERT_TRUE(hub->PromptResponse());
  ASSERT_TRUE(recorder->WaitFor(
      [this](const TelemetryEvent& e) {
        return TestSupport::IsEvent(e, EventType::SessionStatusReturned, appPid) &&
               SessionStatusReturnedEvent(e).ShouldQuit();
      },
      5s));
  std::this_thread::sleep_for(1500ms);
  recorder->Settle();
  EXPECT_EQ(CountOf(EventType::SessionDestroyed), 0u);
  // After 1.5 s of being asked to quit, the app must still run and keep its session.
  EXPECT_TRUE(StillRunning(app));
  // SIGTERM still ends it.
  EXPECT_EQ(Close(), SampleApp::kExitSuccess);
}

TEST_F(SampleAppStreamTest, IgnoreSigtermKeepsRenderingAfterTheCloseRequest) {
  StartService();
  Launch("ignore-sigterm");
  WaitUntilRendering(appPid);
  // The close request gets a second to take effect; the mark after it means only the frames of the
  // next half second are counted.
  Platform::RequestClose(app.Pid());
  std::this_thread::sleep_for(1s);
  recorder->Settle();
  const size_t mark = Mark();
  std::this_thread::sleep_for(500ms);
  recorder->Settle();
  EXPECT_TRUE(StillRunning(app));
  EXPECT_GT(CountSince(mark, EventType::FrameSubmitted), 0u);
  EXPECT_EQ(CountOf(EventType::SessionDestroyed), 0u);
  ExpectBehaviours(kEveryBehaviour);
}

TEST_F(SampleAppStreamTest, CrashAfterAbortsAtItsTime) {
  StartService();
  Launch("crash-after=700");
  WaitUntilRendering(appPid, 10);
  // The app must abort 700 ms into its session. WaitForExit allows 5000 ms and must see the exit
  // code of a process ended by SIGABRT.
  EXPECT_EQ(WaitForExit(5000), kAbortExitCode);
  recorder->Settle();
  ExpectBehaviours(kEveryBehaviour);
}

TEST_F(SampleAppStreamTest, ExitAfterEndsItsSessionAndExitsWithZeroUnasked) {
  StartService();
  Launch("exit-after=700");
  WaitUntilRendering(appPid, 10);
  // With no close request, the app must exit with success and its session must be destroyed.
  EXPECT_EQ(WaitForExit(5000), SampleApp::kExitSuccess);
  EXPECT_TRUE(recorder->WaitFor(EventType::SessionDestroyed, appPid, 5s));
  recorder->Settle();
  ExpectBehaviours(kEveryBehaviour);
}

TEST_F(SampleAppStreamTest, SubmitWhileDisplayLostRunsIntoDisplayLostErrors) {
  StartService();
  Launch("submit-while-display-lost");
  WaitUntilRendering(appPid);
  // Losing the display while the app keeps submitting must produce more than ten DisplayLost
  // errors within a second, and no error of any other kind.
  SetHdmi(false);
  std::this_thread::sleep_for(1s);
  recorder->Settle();
  size_t displayLost = 0;
  for (const TelemetryEvent& event : EventsOf(EventType::RuntimeError)) {
    displayLost += RuntimeErrorEvent(event).ResultCode() == vlmError_DisplayLost ? 1 : 0;
  }
  EXPECT_GT(displayLost, 10u);
  EXPECT_EQ(displayLost, CountOf(EventType::RuntimeError)) << "errors other than the lost display";
  EXPECT_EQ(Close(), SampleApp::kExitSuccess);
}

TEST_F(SampleAppStreamTest, QuitOnDisplayLostEndsWithZeroWhenTheDisplayGoes) {
  StartService();
  Launch("quit-on-display-lost");
  WaitUntilRendering(appPid);
  SetHdmi(false);
  // Losing the display must end the app with success; only the frame under way at that moment may
  // have failed.
  EXPECT_EQ(WaitForExit(5000), SampleApp::kExitSuccess);
  EXPECT_TRUE(recorder->WaitFor(EventType::SessionDestroyed, appPid, 5s));
  recorder->Settle();
  ExpectBehaviours(kEveryBehaviour & ~kNoErrors);
  ExpectOnlyTheFrameUnderWayFailed();
}

TEST_F(SampleAppStreamTest, NoFramesAfterDisplayLostCommitsButSubmitsNothingOnceTheDisplayIsBack) {
  StartService();
  Launch("no-frames-after-display-lost");
  WaitUntilRendering(appPid);
  SetHdmi(false);
  // The display is gone for 300 ms. After it returns, 45 more commits show the app is visible
  // again before the events are read.
  std::this_thread::sleep_for(300ms);
  SetHdmi(true);
  const size_t commits = CountOf(EventType::SwapChainCommitted);
  ASSERT_TRUE(recorder->WaitForCount(EventType::SwapChainCommitted, appPid, commits + 45, 5s)) << "not visible again";
  recorder->Settle();
  const std::vector<TelemetryEvent> events = recorder->Events();
  double back = 0;
  // back ends as the time of the last attached-and-ready status, so every submitted frame must
  // come before the display's return.
  for (const TelemetryEvent& event : events) {
    if (event.Is(EventType::DisplayConnectionStatus) &&
        DisplayConnectionStatusEvent(event).Status() == DisplayConnectionStatusEvent::kAttachedAndReady) {
      back = event.time;
    }
  }
  for (const TelemetryEvent& event : EventsOf(EventType::FrameSubmitted)) EXPECT_LT(event.time, back);
  ExpectBehaviours(kEveryBehaviour & ~kNoErrors);
  ExpectOnlyTheFrameUnderWayFailed();
}

TEST_F(SampleAppStreamTest, LocalRuntimeCopyMapsTheRuntimeFromBesideTheProgramAndRemovesItAtTheEnd) {
  StartService();
  Launch("local-runtime-copy");
  WaitUntilRendering(appPid);
  // The app's mapped modules must include exactly one runtime library, and its path must start
  // with the copies directory and the copy's file prefix.
  const Platform::ModuleList modules = Platform::ListProcessModules(static_cast<int>(appPid));
  ASSERT_TRUE(modules.Ok());
  std::vector<std::string> runtimes;
  for (const std::string& path : modules.paths) {
    if (std::filesystem::path(path).filename() == "LibVLMRT64_1.so") runtimes.push_back(path);
  }
  ASSERT_EQ(runtimes.size(), 1u);
  EXPECT_EQ(runtimes.front().rfind(copies.Path() + "/vlm-sample-app-runtime.", 0), 0u) << runtimes.front();
  recorder->Settle();
  ExpectBehaviours(kEveryBehaviour);
  EXPECT_EQ(Close(), SampleApp::kExitSuccess);
  // After closing, the copies directory must be empty, so the copy was removed.
  EXPECT_TRUE(std::filesystem::is_empty(copies.Path()));
}

TEST_F(SampleAppStreamTest, SecondSessionProcessHasASessionBehindTheFirstAndEndsWithIt) {
  StartService();
  Launch("second-session-process");
  WaitUntilRendering(appPid);
  // The second process is found as the first SessionCreated event from a pid other than the app's.
  const auto second = recorder->WaitFor(
      [this](const TelemetryEvent& e) { return e.Is(EventType::SessionCreated) && ProcessIdOf(e) != appPid; }, 5s);
  ASSERT_TRUE(second);
  const uint64_t secondPid = ProcessIdOf(*second);
  uint64_t front = 0;
  // The launched app, not the second process, must stay the top render process.
  EXPECT_TRUE(hub->GetTopAppRenderPid(front));
  EXPECT_EQ(front, appPid);

  // Closing the app must also end the second process's session and disconnect it.
  EXPECT_EQ(Close(), SampleApp::kExitSuccess);
  EXPECT_TRUE(recorder->WaitFor(EventType::SessionDestroyed, secondPid, 5s));
  EXPECT_TRUE(recorder->WaitFor(EventType::AppDisconnect, secondPid, 5s));
  recorder->Settle();
  ExpectBehaviours(kEveryBehaviour);
}

}  // namespace
}  // namespace SampleAppStream
