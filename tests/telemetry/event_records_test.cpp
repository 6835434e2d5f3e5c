/*
 * Builds each kind of telemetry record with its factory function and reads it back through the
 * matching view class, checking that every field survives packing into the fixed-size record.
 * Texts longer than their field are clipped one byte short so a terminator fits, the session
 * status's six flags each come from one bit of a mask, and layer lists stop at kMaxLayers.
 */
#include "telemetry/event_records.h"

#include <gtest/gtest.h>

#include <string>

#include "telemetry/event_payloads.h"

namespace VLM::Telemetry::Records {
namespace {

using namespace VLM::Telemetry;

TEST(EventRecordsTest, ProcessEventsCarryTypeTimeAndPid) {
  // The seven process events share one layout of type, time and process id, so one loop checks
  // them all with the same values.
  for (EventType type : {EventType::AppConnect, EventType::AppDisconnect, EventType::SessionCreated,
                         EventType::SessionDestroyed, EventType::FrameSubmitted, EventType::RecenterFlagCleared,
                         EventType::SwapChainCommitted}) {
    const TelemetryEvent record = ProcessEvent(type, 4242, 12.5);
    EXPECT_TRUE(record.Is(type));
    EXPECT_EQ(record.time, 12.5);
    EXPECT_EQ(ProcessIdOf(record), 4242u);
  }
}

TEST(EventRecordsTest, RuntimeErrorReadsBackThroughItsView) {
  const TelemetryEvent viewRecord = RuntimeError(77, -6000, false, "Display lost", 1.0);
  const RuntimeErrorEvent view(viewRecord);
  EXPECT_EQ(view.ProcessId(), 77u);
  EXPECT_EQ(view.ResultCode(), -6000);
  EXPECT_FALSE(view.SkipReport());
  EXPECT_EQ(view.Message(), "Display lost");
  // A skipped report carrying kEventsLostCode reads back true, the counterpart of the false case
  // above.
  EXPECT_TRUE(RuntimeErrorEvent(RuntimeError(0, kEventsLostCode, true, "x", 1.0)).SkipReport());
}

TEST(EventRecordsTest, TextsAreClippedToTheirFieldWithATerminator) {
  const std::string longText(300, 'e');
  const TelemetryEvent error = RuntimeError(1, -1, false, longText, 0);
  // A 300-character message is cut to the room left in the payload, one byte short so the
  // terminator fits.
  EXPECT_EQ(RuntimeErrorEvent(error).Message().size(), TelemetryEvent::kPayloadSize - 21 - 1);
  const TelemetryEvent engineRecord = EngineIdentification(1, longText, "1.2", "plugin", longText, 0);
  const EngineIdentificationEvent engine(engineRecord);
  // The name and plugin version keep 19 of their 300 characters, one short of a 20-byte field; the
  // short texts come back whole.
  EXPECT_EQ(engine.EngineName(), std::string(19, 'e'));
  EXPECT_EQ(engine.EngineVersion(), "1.2");
  EXPECT_EQ(engine.EnginePluginName(), "plugin");
  EXPECT_EQ(engine.EnginePluginVersion(), std::string(19, 'e'));
  // The property name keeps 91 characters, again one short of its field.
  EXPECT_EQ(PropertyAccessEvent(PropertyAccess(1, longText, 0)).PropertyName().size(), 91u);
}

TEST(EventRecordsTest, ClientConnectInfoCarriesVersionAndCompiler) {
  const TelemetryEvent viewRecord = ClientConnectInfo(9, 190024210, true, 1, 1, 13, 0);
  const ClientConnectInfoEvent view(viewRecord);
  EXPECT_EQ(view.ProcessId(), 9u);
  EXPECT_EQ(view.CompilerVersion(), 190024210u);
  EXPECT_TRUE(view.RunningUnderDebugger());
  EXPECT_EQ(view.RequestedProduct(), 1);
  EXPECT_EQ(view.RequestedMajor(), 1);
  EXPECT_EQ(view.RequestedMinor(), 13);
}

TEST(EventRecordsTest, SessionStatusSpreadsTheSixBits) {
  for (int bit = 0; bit < 6; ++bit) {
    // Each pass sets one bit of the mask; bit 3, the value 8, must read back as DisplayLost and as
    // nothing else.
    const TelemetryEvent viewRecord = SessionStatusReturned(3, int64_t{1} << bit, 0);
    const SessionStatusReturnedEvent view(viewRecord);
    const bool flags[] = {view.IsVisible(), view.HmdPresent(), view.HmdMounted(),
                          view.DisplayLost(), view.ShouldQuit(), view.ShouldRecenter()};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(flags[i], i == bit) << "bit " << bit << " flag " << i;
  }
}

TEST(EventRecordsTest, SubmittedLayersKeepTypeAndFlagsAndClipToTheRecord) {
  std::vector<LayerEntry> layers = {{1, 4}, {3, 2}};
  const TelemetryEvent viewRecord = SubmittedLayers(5, layers, 0);
  const SubmittedLayersEvent view(viewRecord);
  EXPECT_EQ(view.LayerCount(), 2);
  EXPECT_EQ(view.LayerFlags(0), uint8_t{4});
  EXPECT_EQ(view.LayerFlags(1), uint8_t{2});
  // Sixty layers are more than the record holds; the count reads back as kMaxLayers instead of
  // sixty.
  layers.assign(60, {1, 4});
  const TelemetryEvent clippedRecord = SubmittedLayers(5, layers, 0);
  const SubmittedLayersEvent clipped(clippedRecord);
  EXPECT_EQ(clipped.LayerCount(), SubmittedLayersEvent::kMaxLayers);
}

TEST(EventRecordsTest, RenderPoseAndDescriptionKeepTheirFloats) {
  const TelemetryEvent descRecord = RenderDescriptionQueried(2, 1, 0.032f, 0.0f, -0.01f, 0);
  const RenderDescriptionQueriedEvent desc(descRecord);
  EXPECT_EQ(desc.Eye(), 1);
  EXPECT_FLOAT_EQ(desc.EyeOffsetX(), 0.032f);
  EXPECT_FLOAT_EQ(desc.EyeOffsetZ(), -0.01f);
  // EXPECT_FLOAT_EQ allows a few units of last place, enough for a float that is only stored and
  // read back.
  EXPECT_FLOAT_EQ(LayerRenderPoseEvent(LayerRenderPose(2, 0.064f, 0)).PoseValue(), 0.064f);
}

TEST(EventRecordsTest, CompositorRecordsReadBack) {
  const TelemetryEvent vsyncRecord = VSync(10.0, 900, 9.99, 10.001);
  const VSyncEvent vsync(vsyncRecord);
  EXPECT_EQ(vsync.VSyncTime(), 10.0);
  EXPECT_EQ(vsync.FrameIndex(), 900u);
  EXPECT_EQ(BeginCompositorFrameEvent(BeginCompositorFrame(901, true, 0)).CompositorFrameIndex(), 901u);
  EXPECT_TRUE(BeginCompositorFrameEvent(BeginCompositorFrame(901, true, 0)).Atw());
  const TelemetryEvent lostRecord = LostFrame(false, 31, 0);
  const LostFrameEvent lost(lostRecord);
  EXPECT_FALSE(lost.Compositor());
  EXPECT_EQ(lost.ProcessId(), 31u);
  EXPECT_EQ(DisplayConnectionStatusEvent(DisplayConnectionStatus(2, 0)).Status(), 2);
  // Only one field of each struct is set; reading it back shows the struct's values reach the
  // record.
  AtwStats stats;
  stats.actualGpuEnd = 4.5;
  EXPECT_EQ(AtwFrameStatsEvent(AtwFrameStats(stats, 0)).ActualGpuEndTimeSec(), 4.5);
  Latency latency;
  latency.errorTimewarp = 0.25;
  EXPECT_EQ(LatencyTimingEvent(LatencyTiming(latency, 0)).ErrorTimewarp(), 0.25);
  AppTiming timing;
  timing.frameIndex = 12;
  timing.renderCount = 3;
  const TelemetryEvent appRecord = EndFrameAppTiming(timing, 0);
  const EndFrameAppTimingEvent app(appRecord);
  EXPECT_EQ(app.AppFrameIndex(), 12u);
  EXPECT_EQ(app.RenderCount(), 3);
}

}  // namespace
}  // namespace VLM::Telemetry::Records
