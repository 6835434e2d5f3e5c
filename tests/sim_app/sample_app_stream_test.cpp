// The well-behaved sample application on the event stream: each thing it must do, seen as
// Certifier sees it.

#include "tests/sim_app/sample_app_stream.h"

#include <thread>

#include "sim/app/app_config.h"

namespace SampleAppStream {
namespace {

using namespace VLM::Telemetry;
using namespace std::chrono_literals;

// A plain run must show every behaviour with a layer render pose of 0.064, and its last status
// must still be visible. A close request must end it with kExitSuccess and a destroyed session.
TEST_F(SampleAppStreamTest, AWellBehavedAppRendersEveryFrameAndEndsItsSessionOnSigterm) {
  StartService();
  const uint64_t pid = Launch("");
  WaitUntilRendering(pid);
  recorder->Settle();
  ExpectBehaviours(kEveryBehaviour);
  for (const TelemetryEvent& event : EventsOf(EventType::LayerRenderPose)) {
    EXPECT_TRUE(Near(LayerRenderPoseEvent(event).PoseValue(), 0.064f)) << LayerRenderPoseEvent(event).PoseValue();
  }
  // Frames are made only while the status says visible: the first status read precedes them.
  const std::vector<TelemetryEvent> statuses = EventsOf(EventType::SessionStatusReturned);
  ASSERT_FALSE(statuses.empty());
  // The last status read must still report visible, since the application was rendering up to this
  // snapshot.
  EXPECT_TRUE(SessionStatusReturnedEvent(statuses.back()).IsVisible());

  EXPECT_EQ(Close(), SampleApp::kExitSuccess);
  EXPECT_TRUE(recorder->WaitFor(EventType::SessionDestroyed, pid, 5s));
}

TEST_F(SampleAppStreamTest, TheRenderPoseFollowsAChangedInterAxialDistance) {
  StartService();
  const uint64_t pid = Launch("");
  WaitUntilRendering(pid);
  // An IAD of 0.070 must first show up as an eye offset of 0.035, half of it, and then as a render
  // pose of 0.070.
  SetFakeIad(0.070f);
  EXPECT_TRUE(recorder->WaitFor(
      [pid](const TelemetryEvent& e) {
        return TestSupport::IsEvent(e, EventType::RenderDescriptionQueried, pid) &&
               Near(RenderDescriptionQueriedEvent(e).EyeOffsetX(), 0.035f);
      },
      5s));
  EXPECT_TRUE(recorder->WaitFor(
      [pid](const TelemetryEvent& e) {
        return TestSupport::IsEvent(e, EventType::LayerRenderPose, pid) &&
               Near(LayerRenderPoseEvent(e).PoseValue(), 0.070f);
      },
      5s))
      << "the layer's render pose did not follow the eye offsets";
  EXPECT_EQ(Close(), SampleApp::kExitSuccess);
}

TEST_F(SampleAppStreamTest, ARecenterRequestIsAnsweredAndAQuitRequestEndsTheSession) {
  StartService();
  const uint64_t pid = Launch("");
  WaitUntilRendering(pid);
  // A recenter request must be answered by clearing the flag. A close request to the home
  // location, with its prompt confirmed, must end the session, and the program must then exit by
  // itself.
  EXPECT_TRUE(hub->RequestAppShouldRecenter(pid));
  EXPECT_TRUE(recorder->WaitFor(EventType::RecenterFlagCleared, pid, 5s));

  EXPECT_TRUE(hub->RequestLocation("APP_CLOSE"));
  EXPECT_TRUE(hub->PromptResponse());
  EXPECT_TRUE(recorder->WaitFor(EventType::SessionDestroyed, pid, 5s));
  EXPECT_EQ(WaitForExit(5000), SampleApp::kExitSuccess);
}

TEST_F(SampleAppStreamTest, NothingIsCommittedOrSubmittedWhileAnotherLocationHasTheFocus) {
  StartService();
  const uint64_t pid = Launch("");
  WaitUntilRendering(pid);
  // Focus moves to another location; the loop waits for the first status that is no longer
  // visible.
  EXPECT_TRUE(hub->RequestLocation("UM"));
  ASSERT_TRUE(recorder->WaitFor(
      [pid](const TelemetryEvent& e) {
        return TestSupport::IsEvent(e, EventType::SessionStatusReturned, pid) && !SessionStatusReturnedEvent(e).IsVisible();
      },
      5s));
  recorder->Settle();
  // The mark is taken only after a settle, so events from before the focus change are left out of
  // the one-second window.
  const size_t mark = Mark();
  std::this_thread::sleep_for(1s);
  recorder->Settle();
  // Status reads must go on during the window, so a stopped loop cannot pass for one that
  // correctly renders nothing.
  EXPECT_GT(CountSince(mark, EventType::SessionStatusReturned), 0u) << "the frame loop stopped";
  EXPECT_EQ(CountSince(mark, EventType::SwapChainCommitted), 0u);
  EXPECT_EQ(CountSince(mark, EventType::FrameSubmitted), 0u);

  EXPECT_TRUE(hub->RequestLocation("APP"));
  EXPECT_TRUE(
      recorder->WaitForCount(EventType::SwapChainCommitted, pid, CountOf(EventType::SwapChainCommitted) + 10, 5s));
  EXPECT_EQ(Close(), SampleApp::kExitSuccess);
}

TEST_F(SampleAppStreamTest, FramesStopWhileTheDisplayIsLostAndComeBackWithIt) {
  StartService();
  const uint64_t pid = Launch("");
  WaitUntilRendering(pid);
  // The display is unplugged, and the window starts at the first status that reports the display
  // lost.
  SetHdmi(false);
  // A frame already under way when the cable goes may still fail; from the first status that
  // tells the application the display is lost, nothing it does may fail.
  ASSERT_TRUE(recorder->WaitFor(
      [pid](const TelemetryEvent& e) {
        return TestSupport::IsEvent(e, EventType::SessionStatusReturned, pid) && SessionStatusReturnedEvent(e).DisplayLost();
      },
      5s));
  recorder->Settle();
  const size_t mark = Mark();
  std::this_thread::sleep_for(1s);
  recorder->Settle();
  EXPECT_GT(CountSince(mark, EventType::SessionStatusReturned), 0u) << "the frame loop stopped";
  EXPECT_EQ(CountSince(mark, EventType::FrameSubmitted), 0u);
  EXPECT_EQ(CountSince(mark, EventType::SwapChainCommitted), 0u);
  // During the window no frame may be submitted or committed, and no call may fail while the loop
  // keeps reading the status.
  EXPECT_EQ(CountSince(mark, EventType::RuntimeError), 0u) << "the application kept running into the lost display";

  // Frames are counted before the display is plugged back in, so ten new frames must follow within
  // 5 s.
  const size_t framesBefore = CountOf(EventType::FrameSubmitted);
  SetHdmi(true);
  EXPECT_TRUE(recorder->WaitForCount(EventType::FrameSubmitted, pid, framesBefore + 10, 5s))
      << "no frames after the display came back";
  EXPECT_EQ(Close(), SampleApp::kExitSuccess);
}

}  // namespace
}  // namespace SampleAppStream
