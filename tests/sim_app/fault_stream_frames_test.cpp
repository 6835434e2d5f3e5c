// Fault switches of the frame loop on the event stream: each changes what it names, and the rest
// of the well-behaved run stays as it was.

#include <thread>
#include <vector>

#include "sim/app/app_config.h"
#include "tests/sim_app/sample_app_stream.h"

namespace SampleAppStream {
namespace {

using namespace VLM::Telemetry;
using namespace std::chrono_literals;

// The launched app's connect-info event must show a requested version of 1.0.
TEST_F(SampleAppStreamTest, OldSdkAsksForVersionOnePointZero) {
  StartService();
  Launch("old-sdk");
  WaitUntilRendering(appPid);
  recorder->Settle();
  const std::vector<TelemetryEvent> info = EventsOf(EventType::ClientConnectInfo);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(ClientConnectInfoEvent(info.front()).RequestedMajor(), 1);
  EXPECT_EQ(ClientConnectInfoEvent(info.front()).RequestedMinor(), 0);
  // Every behaviour of the well-behaved run must still be seen, except the one this fault removes.
  ExpectBehaviours(kEveryBehaviour & ~kAsksForSdk113);
}

TEST_F(SampleAppStreamTest, NoFramesStillCommitsButNeverSubmits) {
  StartService();
  Launch("no-frames");
  // No frames are ever submitted, so rendering cannot be awaited; waiting for 90 commits instead
  // shows the frame loop is running.
  ASSERT_TRUE(recorder->WaitForCount(EventType::SwapChainCommitted, appPid, 90, 10s));
  recorder->Settle();
  EXPECT_EQ(CountOf(EventType::FrameSubmitted), 0u);
  ExpectBehaviours(kEveryBehaviour & ~kSubmitsFrames);
}

TEST_F(SampleAppStreamTest, LateFirstFrameSubmitsItsFirstFrameAfterTheDelay) {
  StartService();
  Launch("late-first-frame=1500");
  WaitUntilRendering(appPid, 10);
  recorder->Settle();
  const double created = EventsOf(EventType::SessionCreated).front().time;
  const double firstFrame = EventsOf(EventType::FrameSubmitted).front().time;
  EXPECT_GE(firstFrame - created, 1.5);
  // More commits than submits shows that commits ran during the delay while submission waited.
  EXPECT_GT(CountOf(EventType::SwapChainCommitted), CountOf(EventType::FrameSubmitted)) << "commits began at once";
  ExpectBehaviours(kEveryBehaviour);
}

TEST_F(SampleAppStreamTest, HeadLockedFirstFrameShowsAHeadLockedLoadingScreenFirst) {
  StartService();
  Launch("head-locked-first-frame=1000");
  WaitUntilRendering(appPid, 135);  // 1.5 s of frames
  recorder->Settle();
  const std::vector<TelemetryEvent> layers = EventsOf(EventType::SubmittedLayers);
  ASSERT_FALSE(layers.empty());
  // value_or(0xFF) makes a missing layer fail the comparison instead of reading as flags 0. The
  // first submitted layer must be head-locked, and the last, well after the 1000 ms, must not.
  EXPECT_EQ(SubmittedLayersEvent(layers.front()).LayerFlags(0).value_or(0xFF), SubmittedLayersEvent::kHeadLocked);
  EXPECT_EQ(SubmittedLayersEvent(layers.back()).LayerFlags(0).value_or(0xFF), 0);
  ExpectBehaviours(kEveryBehaviour & ~kNoHeadLockedLayers);
}

TEST_F(SampleAppStreamTest, CommitWhenNotVisibleCommitsWhileAnotherLocationHasTheFocus) {
  StartService();
  Launch("commit-when-not-visible");
  WaitUntilRendering(appPid);
  // Moving the focus to another location must make the app's status report it not visible, and
  // that is awaited before anything is measured.
  ASSERT_TRUE(hub->RequestLocation("UM"));
  ASSERT_TRUE(recorder->WaitFor(
      [this](const TelemetryEvent& e) {
        return TestSupport::IsEvent(e, EventType::SessionStatusReturned, appPid) &&
               !SessionStatusReturnedEvent(e).IsVisible();
      },
      5s));
  recorder->Settle();
  // The mark is taken after settling, so only the events of the following second are counted; 45
  // is half of what 90 frames a second would commit.
  const size_t mark = Mark();
  std::this_thread::sleep_for(1s);
  recorder->Settle();
  EXPECT_GT(CountSince(mark, EventType::SwapChainCommitted), 45u);
  EXPECT_EQ(CountSince(mark, EventType::FrameSubmitted), 0u);
  ExpectBehaviours(kEveryBehaviour);
}

TEST_F(SampleAppStreamTest, NoCommitsSubmitsFramesWithoutCommitting) {
  StartService();
  Launch("no-commits");
  WaitUntilRendering(appPid);
  recorder->Settle();
  EXPECT_EQ(CountOf(EventType::SwapChainCommitted), 0u);
  ExpectBehaviours(kEveryBehaviour & ~kCommits);
}

TEST_F(SampleAppStreamTest, RareRenderDescAsksAboutOnceASecond) {
  StartService();
  Launch("rare-render-desc");
  WaitUntilRendering(appPid, 180);  // two seconds of frames
  recorder->Settle();
  size_t perEye[2] = {0, 0};
  for (const TelemetryEvent& event : EventsOf(EventType::RenderDescriptionQueried)) {
    ++perEye[RenderDescriptionQueriedEvent(event).Eye() == 0 ? 0 : 1];
  }
  // Two seconds of frames should give about two queries per eye; the range 2 to 4 leaves room for
  // the wait overrunning. Both eyes must be asked equally often.
  EXPECT_GE(perEye[0], 2u);
  EXPECT_LE(perEye[0], 4u);
  EXPECT_EQ(perEye[0], perEye[1]);
  ExpectBehaviours(kEveryBehaviour & ~kQueriesBothEyes);
}

TEST_F(SampleAppStreamTest, OneEyeAsksForTheLeftEyeOnly) {
  StartService();
  Launch("one-eye");
  WaitUntilRendering(appPid);
  recorder->Settle();
  size_t perEye[2] = {0, 0};
  for (const TelemetryEvent& event : EventsOf(EventType::RenderDescriptionQueried)) {
    ++perEye[RenderDescriptionQueriedEvent(event).Eye() == 0 ? 0 : 1];
  }
  EXPECT_GE(perEye[0], 45u);
  EXPECT_EQ(perEye[1], 0u);
  ExpectBehaviours(kEveryBehaviour & ~kQueriesBothEyes);
}

TEST_F(SampleAppStreamTest, StaticRenderPoseKeepsThePoseWhenTheEyeOffsetsChange) {
  StartService();
  Launch("static-render-pose");
  WaitUntilRendering(appPid);
  // The wait ends at the first render query whose offset is 0.035, half the new IAD, so the change
  // has reached the app.
  SetFakeIad(0.070f);
  ASSERT_TRUE(recorder->WaitFor(
      [this](const TelemetryEvent& e) {
        return TestSupport::IsEvent(e, EventType::RenderDescriptionQueried, appPid) &&
               Near(RenderDescriptionQueriedEvent(e).EyeOffsetX(), 0.035f);
      },
      5s));
  std::this_thread::sleep_for(500ms);
  recorder->Settle();
  const std::vector<TelemetryEvent> poses = EventsOf(EventType::LayerRenderPose);
  ASSERT_FALSE(poses.empty());
  for (const TelemetryEvent& event : poses) {
    // Every layer pose, before and after the change, must stay near 0.064, so the pose does not
    // follow the new offsets.
    EXPECT_TRUE(Near(LayerRenderPoseEvent(event).PoseValue(), 0.064f)) << LayerRenderPoseEvent(event).PoseValue();
  }
  ExpectBehaviours(kEveryBehaviour);
}

TEST_F(SampleAppStreamTest, ReadPropertyReadsTheNamedPropertyOnceASecond) {
  StartService();
  Launch("read-property=IPD");
  // One rendered frame is enough here, because the wait below counts property reads rather than
  // frames.
  WaitUntilRendering(appPid, 1);
  // Three reads of IPD and the one of EyeHeight. Waited for as such, not as a count of frames: a
  // loaded machine may deliver frames in bursts, and the reads keep to the wall clock.
  ASSERT_TRUE(recorder->WaitForCount(EventType::PropertyAccess, appPid, 4, 10s)) << "too few property reads";
  recorder->Settle();
  std::vector<double> ipdTimes;
  size_t eyeHeight = 0;
  for (const TelemetryEvent& event : EventsOf(EventType::PropertyAccess)) {
    const std::string name(PropertyAccessEvent(event).PropertyName());
    if (name == "IPD") ipdTimes.push_back(event.time);
    eyeHeight += name == "EyeHeight" ? 1 : 0;
  }
  // At least three IPD reads, each at least 0.9 s after the one before; EyeHeight must be read
  // exactly once.
  EXPECT_GE(ipdTimes.size(), 3u);
  for (size_t i = 1; i < ipdTimes.size(); ++i) {
    EXPECT_GE(ipdTimes[i] - ipdTimes[i - 1], 0.9) << "read " << i;
  }
  EXPECT_EQ(eyeHeight, 1u);
  ExpectBehaviours(kEveryBehaviour & ~kAllowedPropertiesOnly);
}

TEST_F(SampleAppStreamTest, RuntimeErrorsProvokesErrorsOnceASecond) {
  StartService();
  Launch("runtime-errors");
  WaitUntilRendering(appPid, 135);
  recorder->Settle();
  const std::vector<TelemetryEvent> errors = EventsOf(EventType::RuntimeError);
  // About 1.5 s of frames must give at least two provoked errors, each with one of the two
  // accepted result codes.
  EXPECT_GE(errors.size(), 2u);
  for (const TelemetryEvent& event : errors) {
    const int32_t code = RuntimeErrorEvent(event).ResultCode();
    EXPECT_TRUE(code == vlmError_InvalidSession || code == vlmError_InvalidParameter) << code;
  }
  ExpectBehaviours(kEveryBehaviour & ~kNoErrors);
}

}  // namespace
}  // namespace SampleAppStream
