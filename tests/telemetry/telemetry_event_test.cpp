/*
 * Checks the raw telemetry record and its typed views against the wire layout: the 100-byte
 * payload comes first, then the int32 type, then the double time. Every case starts from a record
 * filled with 0xA5, so a getter that reads the wrong offset, the wrong width or past its field
 * gets noise back instead of zero. Parameterised suites cover every numeric field, flag and text
 * field by view and offset. Separate cases cover payload bounds, the layer list's clipping and the
 * order of the name tables.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "telemetry/event_names.h"
#include "telemetry/event_payloads.h"
#include "telemetry/telemetry_event.h"

namespace VLM::Telemetry {
namespace {

// A record whose every byte is set, so a getter reading the wrong bytes shows.
TelemetryEvent NoisyRecord(EventType type) {
  TelemetryEvent e{};
  // With every byte nonzero, a getter that strays onto a neighbouring byte returns a value that
  // visibly mismatches. A zero-filled record would let such a read pass by chance.
  std::memset(&e, 0xA5, sizeof e);
  // The type is written after the fill so the record carries the intended type. The time and the
  // whole payload stay 0xA5 unless a case writes them.
  e.type = static_cast<int32_t>(type);
  return e;
}

TEST(TelemetryEventTest, TypeAndTimeSitWhereTheWirePutsThem) {
  // The wire record is 112 bytes: payload 0–99, type at 100–103, time at 104–111. Copying raw
  // bytes into the struct checks that its members sit at those offsets.
  unsigned char wire[112] = {};
  const int32_t type = 44;
  const double time = 1234.5;
  std::memcpy(wire + 100, &type, 4);
  std::memcpy(wire + 104, &time, 8);
  wire[0] = 7;
  TelemetryEvent e;
  std::memcpy(&e, wire, sizeof e);
  // The int32 written at offset 100 becomes Type(), so 44 there must read back as PropertyAccess.
  EXPECT_EQ(e.Type(), EventType::PropertyAccess);
  EXPECT_EQ(e.time, time);
  // wire[0] is the payload's first byte and bytes 1–7 are zero, so ProcessIdOf returning 7 shows
  // it reads from the payload's start.
  EXPECT_EQ(ProcessIdOf(e), 7u);
}

TEST(TelemetryEventTest, PayloadReadsAndWritesNeverLeaveThePayload) {
  TelemetryEvent e = NoisyRecord(EventType::VSync);
  // 93 + 8 = 101 passes the 100-byte payload by one byte, so the write is refused. A one-byte
  // write at 100 would land on the type.
  EXPECT_FALSE(WritePayload<uint64_t>(e, 93, 1));
  EXPECT_FALSE(WritePayload<uint8_t>(e, 100, 1));
  // After both refused writes the type is still VSync's 4, so neither write spilled past the
  // payload.
  EXPECT_EQ(e.type, 4);
  // 92 + 8 = 100 ends exactly at the payload's end, so this is the last offset a uint64 may use.
  EXPECT_TRUE(WritePayload<uint64_t>(e, 92, 0x0102030405060708ull));
  EXPECT_EQ(ReadPayload<uint64_t>(e, 92), 0x0102030405060708ull);
  // Out-of-range reads return 0 and never the 0xA5 noise beyond the payload. This holds both for a
  // partial overlap at 93 and for an offset far outside at 1000.
  EXPECT_EQ(ReadPayload<uint64_t>(e, 93), 0u);
  EXPECT_EQ(ReadPayload<uint32_t>(e, 1000), 0u);
}

// One numeric field: where it is written, and how the view reads it back (as a double, which
// holds every value used here exactly).
struct FieldCase {
  const char* name;
  EventType type;
  size_t offset;
  // Writes the value with the width of the type it was given, so a uint32 case writes 4 bytes and
  // a double case writes 8.
  std::function<void(TelemetryEvent&)> write;
  std::function<double(const TelemetryEvent&)> read;
  // The written value widened to double. The getter's result, widened the same way, must match it
  // exactly.
  double expected;
};

template <typename T>
FieldCase Field(const char* name, EventType type, size_t offset, T value,
                std::function<double(const TelemetryEvent&)> read) {
  // The lambda captures offset and value by copy, so the case stays valid after Field returns. T
  // chooses which WritePayload instantiation runs and therefore how many bytes are written.
  return FieldCase{name, type, offset,
                   [offset, value](TelemetryEvent& e) { WritePayload(e, offset, value); },
                   std::move(read), static_cast<double>(value)};
}

class PayloadFieldTest : public testing::TestWithParam<FieldCase> {};

// Only the field's own bytes are clean and all around them is 0xA5, so a wrong width or offset
// shows. For example, FrameIndex 4000000000 read as a signed int32 would give -294967296.
TEST_P(PayloadFieldTest, ViewReadsTheFieldAtItsOffset) {
  const FieldCase& c = GetParam();
  TelemetryEvent e = NoisyRecord(c.type);
  c.write(e);
  EXPECT_EQ(c.read(e), c.expected) << c.name;
}

// Builds a capture-free lambda that wraps the record in the view and widens the getter's result to
// double. It works for every numeric type the cases use.
#define READ(View, Getter) [](const TelemetryEvent& e) { return static_cast<double>(View(e).Getter()); }

// Each case names the field's offset within its event type's payload. Negative ints such as
// RenderCount -3 and ResultCode -6000 catch unsigned getters, and 1 << 40 needs all 8 bytes of
// CompositorFrameIndex. Float cases compare the float widened to double, so the getter must read 4
// bytes. LostFrame's pid sits at 8 because its flag takes byte 0. The last lambda makes each
// case's name its test name.
INSTANTIATE_TEST_SUITE_P(
    EveryField, PayloadFieldTest,
    testing::Values(
        Field("VSyncTime", EventType::VSync, 0, 1.25, READ(VSyncEvent, VSyncTime)),
        Field("FrameIndex", EventType::VSync, 8, uint32_t{4000000000u}, READ(VSyncEvent, FrameIndex)),
        Field("TimewarpGPUEndTime", EventType::VSync, 16, 2.5, READ(VSyncEvent, TimewarpGPUEndTime)),
        Field("FocusPid", EventType::AppCompositorFocus, 0, uint64_t{1u << 30}, READ(AppCompositorFocusEvent, ProcessId)),
        Field("ConnectPid", EventType::AppConnect, 0, uint64_t{77}, READ(AppConnectEvent, ProcessId)),
        Field("DisconnectPid", EventType::AppDisconnect, 0, uint64_t{78}, READ(AppDisconnectEvent, ProcessId)),
        Field("LatencyRenderCpuBegin", EventType::LatencyTiming, 0, 0.5, READ(LatencyTimingEvent, LatencyRenderCpuBegin)),
        Field("LatencyRenderCpuEnd", EventType::LatencyTiming, 8, 0.75, READ(LatencyTimingEvent, LatencyRenderCpuEnd)),
        Field("LatencyRenderIMU", EventType::LatencyTiming, 16, 1.5, READ(LatencyTimingEvent, LatencyRenderIMU)),
        Field("LatencyTimewarpCpu", EventType::LatencyTiming, 24, 2.25, READ(LatencyTimingEvent, LatencyTimewarpCpu)),
        Field("LatencyTimewarpLatched", EventType::LatencyTiming, 32, 3.5, READ(LatencyTimingEvent, LatencyTimewarpLatched)),
        Field("LatencyTimewarpGpuEnd", EventType::LatencyTiming, 40, 4.5, READ(LatencyTimingEvent, LatencyTimewarpGpuEnd)),
        Field("LatencyPostPresent", EventType::LatencyTiming, 48, 5.5, READ(LatencyTimingEvent, LatencyPostPresent)),
        Field("ErrorRender", EventType::LatencyTiming, 56, -0.125, READ(LatencyTimingEvent, ErrorRender)),
        Field("ErrorTimewarp", EventType::LatencyTiming, 64, -0.25, READ(LatencyTimingEvent, ErrorTimewarp)),
        Field("AppFrameIndex", EventType::EndFrameAppTiming, 0, uint32_t{123456}, READ(EndFrameAppTimingEvent, AppFrameIndex)),
        Field("AppRenderIMUTime", EventType::EndFrameAppTiming, 8, 10.5, READ(EndFrameAppTimingEvent, AppRenderIMUTime)),
        Field("AppVisibleMidpointTime", EventType::EndFrameAppTiming, 16, 11.5, READ(EndFrameAppTimingEvent, AppVisibleMidpointTime)),
        Field("AppGpuRenderDuration", EventType::EndFrameAppTiming, 24, 0.003, READ(EndFrameAppTimingEvent, AppGpuRenderDuration)),
        Field("AppBeginRenderingTime", EventType::EndFrameAppTiming, 32, 12.5, READ(EndFrameAppTimingEvent, AppBeginRenderingTime)),
        Field("AppEndRenderingTime", EventType::EndFrameAppTiming, 40, 12.75, READ(EndFrameAppTimingEvent, AppEndRenderingTime)),
        Field("QueueAheadSeconds", EventType::EndFrameAppTiming, 48, 0.011, READ(EndFrameAppTimingEvent, QueueAheadSeconds)),
        Field("RenderCount", EventType::EndFrameAppTiming, 56, int32_t{-3}, READ(EndFrameAppTimingEvent, RenderCount)),
        Field("ErrorPid", EventType::RuntimeError, 0, uint64_t{4242}, READ(RuntimeErrorEvent, ProcessId)),
        Field("ErrorResult", EventType::RuntimeError, 12, int32_t{-6000}, READ(RuntimeErrorEvent, ResultCode)),
        Field("CompositorFrameIndex", EventType::BeginCompositorFrame, 0, uint64_t{1} << 40, READ(BeginCompositorFrameEvent, CompositorFrameIndex)),
        Field("EndVSyncTime", EventType::EndCompositorFrame, 0, 20.5, READ(EndCompositorFrameEvent, VSyncTime)),
        Field("TwGpuEndTime", EventType::EndCompositorFrame, 8, 21.5, READ(EndCompositorFrameEvent, TwGpuEndTime)),
        Field("DistortionGpuDuration", EventType::EndCompositorFrame, 16, 0.002, READ(EndCompositorFrameEvent, DistortionGpuDuration)),
        Field("LostFramePid", EventType::LostFrame, 8, uint64_t{99}, READ(LostFrameEvent, ProcessId)),
        Field("DesiredVSyncSec", EventType::AtwFrameStats, 0, 30.5, READ(AtwFrameStatsEvent, DesiredVSyncSec)),
        Field("DesiredCpuCompositionBeginSec", EventType::AtwFrameStats, 8, 31.5, READ(AtwFrameStatsEvent, DesiredCpuCompositionBeginSec)),
        Field("ActualCpuCompositionBeginSec", EventType::AtwFrameStats, 16, 32.5, READ(AtwFrameStatsEvent, ActualCpuCompositionBeginSec)),
        Field("ActualCpuCompositionEndSec", EventType::AtwFrameStats, 24, 33.5, READ(AtwFrameStatsEvent, ActualCpuCompositionEndSec)),
        Field("ActualCpuPresentStartSec", EventType::AtwFrameStats, 32, 34.5, READ(AtwFrameStatsEvent, ActualCpuPresentStartSec)),
        Field("ActualCpuPresentEndSec", EventType::AtwFrameStats, 40, 35.5, READ(AtwFrameStatsEvent, ActualCpuPresentEndSec)),
        Field("ActualGpuEndTimeSec", EventType::AtwFrameStats, 64, 36.5, READ(AtwFrameStatsEvent, ActualGpuEndTimeSec)),
        Field("ConnectInfoPid", EventType::ClientConnectInfo, 0, uint64_t{555}, READ(ClientConnectInfoEvent, ProcessId)),
        Field("CompilerVersion", EventType::ClientConnectInfo, 8, uint32_t{1939}, READ(ClientConnectInfoEvent, CompilerVersion)),
        Field("RequestedProduct", EventType::ClientConnectInfo, 16, int32_t{1}, READ(ClientConnectInfoEvent, RequestedProduct)),
        Field("RequestedMajor", EventType::ClientConnectInfo, 20, int32_t{2}, READ(ClientConnectInfoEvent, RequestedMajor)),
        Field("RequestedMinor", EventType::ClientConnectInfo, 24, int32_t{13}, READ(ClientConnectInfoEvent, RequestedMinor)),
        Field("SessionCreatedPid", EventType::SessionCreated, 0, uint64_t{11}, READ(SessionCreatedEvent, ProcessId)),
        Field("SessionDestroyedPid", EventType::SessionDestroyed, 0, uint64_t{12}, READ(SessionDestroyedEvent, ProcessId)),
        Field("FrameSubmittedPid", EventType::FrameSubmitted, 0, uint64_t{13}, READ(FrameSubmittedEvent, ProcessId)),
        Field("EnginePid", EventType::EngineIdentification, 0, uint64_t{14}, READ(EngineIdentificationEvent, ProcessId)),
        Field("DisplayStatus", EventType::DisplayConnectionStatus, 0, int32_t{2}, READ(DisplayConnectionStatusEvent, Status)),
        Field("StatusPid", EventType::SessionStatusReturned, 0, uint64_t{15}, READ(SessionStatusReturnedEvent, ProcessId)),
        Field("RecenterPid", EventType::RecenterFlagCleared, 0, uint64_t{16}, READ(RecenterFlagClearedEvent, ProcessId)),
        Field("RenderDescPid", EventType::RenderDescriptionQueried, 0, uint64_t{17}, READ(RenderDescriptionQueriedEvent, ProcessId)),
        Field("Eye", EventType::RenderDescriptionQueried, 8, int32_t{1}, READ(RenderDescriptionQueriedEvent, Eye)),
        Field("EyeOffsetX", EventType::RenderDescriptionQueried, 12, -0.032f, READ(RenderDescriptionQueriedEvent, EyeOffsetX)),
        Field("EyeOffsetY", EventType::RenderDescriptionQueried, 16, 0.001f, READ(RenderDescriptionQueriedEvent, EyeOffsetY)),
        Field("EyeOffsetZ", EventType::RenderDescriptionQueried, 20, 0.5f, READ(RenderDescriptionQueriedEvent, EyeOffsetZ)),
        Field("CommitPid", EventType::SwapChainCommitted, 0, uint64_t{18}, READ(SwapChainCommittedEvent, ProcessId)),
        Field("PosePid", EventType::LayerRenderPose, 0, uint64_t{19}, READ(LayerRenderPoseEvent, ProcessId)),
        Field("PoseValue", EventType::LayerRenderPose, 12, 0.064f, READ(LayerRenderPoseEvent, PoseValue)),
        Field("LayersPid", EventType::SubmittedLayers, 0, uint64_t{20}, READ(SubmittedLayersEvent, ProcessId)),
        Field("LayerCount", EventType::SubmittedLayers, 8, int32_t{3}, READ(SubmittedLayersEvent, LayerCount)),
        Field("PropertyPid", EventType::PropertyAccess, 0, uint64_t{21}, READ(PropertyAccessEvent, ProcessId))),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

#undef READ

// One flag: its byte, and the view's reading of it.
struct FlagCase {
  const char* name;
  EventType type;
  size_t offset;
  // Returns the view's bool directly, with no widening, since the check is only true or false.
  std::function<bool(const TelemetryEvent&)> read;
};

class PayloadFlagTest : public testing::TestWithParam<FlagCase> {};

// A getter that read more than its one byte would see 0xA5 neighbours and report true even for
// byte 0. One that compared with 1 would report false for 2 and 0xFF.
TEST_P(PayloadFlagTest, AnyNonZeroByteIsTrueAndZeroIsFalse) {
  const FlagCase& c = GetParam();
  TelemetryEvent e = NoisyRecord(c.type);
  for (uint8_t byte : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{0xFF}}) {
    // Writes one uint8_t, so only the flag's own byte changes between iterations and the
    // neighbours stay noise.
    WritePayload(e, c.offset, byte);
    EXPECT_EQ(c.read(e), byte != 0) << c.name << " byte " << int{byte};
  }
}

#define FLAG(View, Getter) [](const TelemetryEvent& e) { return View(e).Getter(); }

// The six SessionStatusReturned flags take consecutive bytes 8–13 after its 8-byte pid. SkipReport
// at 20 sits just before Message, which starts at 21.
INSTANTIATE_TEST_SUITE_P(
    EveryFlag, PayloadFlagTest,
    testing::Values(
        FlagCase{"SkipReport", EventType::RuntimeError, 20, FLAG(RuntimeErrorEvent, SkipReport)},
        FlagCase{"Atw", EventType::BeginCompositorFrame, 8, FLAG(BeginCompositorFrameEvent, Atw)},
        FlagCase{"Compositor", EventType::LostFrame, 0, FLAG(LostFrameEvent, Compositor)},
        FlagCase{"RunningUnderDebugger", EventType::ClientConnectInfo, 12, FLAG(ClientConnectInfoEvent, RunningUnderDebugger)},
        FlagCase{"IsVisible", EventType::SessionStatusReturned, 8, FLAG(SessionStatusReturnedEvent, IsVisible)},
        FlagCase{"HmdPresent", EventType::SessionStatusReturned, 9, FLAG(SessionStatusReturnedEvent, HmdPresent)},
        FlagCase{"HmdMounted", EventType::SessionStatusReturned, 10, FLAG(SessionStatusReturnedEvent, HmdMounted)},
        FlagCase{"DisplayLost", EventType::SessionStatusReturned, 11, FLAG(SessionStatusReturnedEvent, DisplayLost)},
        FlagCase{"ShouldQuit", EventType::SessionStatusReturned, 12, FLAG(SessionStatusReturnedEvent, ShouldQuit)},
        FlagCase{"ShouldRecenter", EventType::SessionStatusReturned, 13, FLAG(SessionStatusReturnedEvent, ShouldRecenter)}),
    [](const testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

#undef FLAG

// One text field: where it starts, how many bytes it may use, and the view's reading.
struct TextCase {
  const char* name;
  EventType type;
  size_t offset;
  // The most bytes the text may take. A field filled to capacity has no terminating NUL.
  size_t capacity;
  std::function<std::string_view(const TelemetryEvent&)> read;
};

class PayloadTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(PayloadTextTest, ShortTextEndsAtItsFirstNul) {
  const TextCase& c = GetParam();
  TelemetryEvent e = NoisyRecord(c.type);
  // Copies all 10 bytes, including the embedded NUL and "tail", so a view that ran past the first
  // NUL would return more than "Unity". Even the smallest capacity, 20, holds the 10 bytes.
  std::memcpy(e.payload + c.offset, "Unity\0tail", 10);
  EXPECT_EQ(c.read(e), "Unity") << c.name;
}

TEST_P(PayloadTextTest, UnterminatedTextStopsAtTheEndOfItsField) {
  const TextCase& c = GetParam();
  TelemetryEvent e = NoisyRecord(c.type);
  // No NUL is written anywhere in the field, and the byte after it is noise or the next field. The
  // read must therefore stop after exactly capacity bytes.
  std::memset(e.payload + c.offset, 'x', c.capacity);
  // Whatever follows the field (the next field, or the type and time) must not be read.
  EXPECT_EQ(c.read(e), std::string(c.capacity, 'x')) << c.name;
}

TEST_P(PayloadTextTest, EmptyTextReadsEmpty) {
  const TextCase& c = GetParam();
  TelemetryEvent e = NoisyRecord(c.type);
  // Only the first byte is zeroed while the rest of the field stays 0xA5, so the view must end at
  // that NUL.
  e.payload[c.offset] = 0;
  EXPECT_TRUE(c.read(e).empty()) << c.name;
}

// Unlike READ, this returns the getter's string_view unchanged, and it is compared against literal
// text.
#define TEXT(View, Getter) [](const TelemetryEvent& e) { return View(e).Getter(); }

// Message (21 + 79) and PropertyName (8 + 92) both end at byte 100, the payload's end. The four
// engine strings are adjacent 20-byte fields from 8 to 88, so an overrun in one would read into
// the next.
INSTANTIATE_TEST_SUITE_P(
    EveryText, PayloadTextTest,
    testing::Values(
        TextCase{"Message", EventType::RuntimeError, 21, 79, TEXT(RuntimeErrorEvent, Message)},
        TextCase{"EngineName", EventType::EngineIdentification, 8, 20, TEXT(EngineIdentificationEvent, EngineName)},
        TextCase{"EngineVersion", EventType::EngineIdentification, 28, 20, TEXT(EngineIdentificationEvent, EngineVersion)},
        TextCase{"EnginePluginName", EventType::EngineIdentification, 48, 20, TEXT(EngineIdentificationEvent, EnginePluginName)},
        TextCase{"EnginePluginVersion", EventType::EngineIdentification, 68, 20, TEXT(EngineIdentificationEvent, EnginePluginVersion)},
        TextCase{"PropertyName", EventType::PropertyAccess, 8, 92, TEXT(PropertyAccessEvent, PropertyName)}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

#undef TEXT

// The int32 count sits at 8, and each layer then takes two bytes from 12 on, with its flags at 13,
// 15 and 17. Putting 0xEE in the other byte of each pair makes a read of the wrong byte show.
TEST(SubmittedLayersTest, FlagsAreTheSecondByteOfEachLayer) {
  TelemetryEvent e = NoisyRecord(EventType::SubmittedLayers);
  WritePayload<int32_t>(e, 8, 3);
  const uint8_t flags[3] = {4, 0, 5};
  for (int i = 0; i < 3; ++i) {
    e.payload[12 + 2 * i] = 0xEE;  // the first byte of each pair is not the flags
    e.payload[13 + 2 * i] = flags[i];
  }
  SubmittedLayersEvent layers(e);
  // ASSERT stops the case here, so the loop below never indexes a layer the view does not hold.
  ASSERT_EQ(layers.StoredLayerCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(layers.LayerFlags(i), flags[i]) << i;
  }
  // Layer 3's byte holds 0xA5 noise, so nullopt shows the index is bounded by the count and not by
  // the data. The same bound refuses negative indices.
  EXPECT_EQ(layers.LayerFlags(3), std::nullopt);
  EXPECT_EQ(layers.LayerFlags(-1), std::nullopt);
}

TEST(SubmittedLayersTest, CountBeyondTheRecordIsClippedToWhatItHolds) {
  TelemetryEvent e = NoisyRecord(EventType::SubmittedLayers);
  // Each claim is larger than the record can hold. 0x7FFFFFFF is the largest int32, so the
  // computation of the stored count is tried at its limit too.
  for (int32_t claimed : {45, 1000, 0x7FFFFFFF}) {
    WritePayload<int32_t>(e, 8, claimed);
    SubmittedLayersEvent layers(e);
    // LayerCount reports the claimed count unchanged. Only StoredLayerCount is clipped.
    EXPECT_EQ(layers.LayerCount(), claimed);
    // Two-byte entries from offset 12 to the payload's end at 100 leave room for (100 - 12) / 2 =
    // 44 layers.
    ASSERT_EQ(layers.StoredLayerCount(), 44);
    // Layer 43's flags are at 13 + 2 × 43 = 99, the payload's last byte, which still holds the
    // 0xA5 fill.
    EXPECT_EQ(layers.LayerFlags(43), 0xA5);  // byte 99, the payload's last
    EXPECT_EQ(layers.LayerFlags(44), std::nullopt);
  }
  WritePayload<int32_t>(e, 8, -5);
  // A negative count stores no layers, so every index is refused.
  EXPECT_EQ(SubmittedLayersEvent(e).StoredLayerCount(), 0);
  EXPECT_EQ(SubmittedLayersEvent(e).LayerFlags(0), std::nullopt);
}

TEST(EventNamesTest, TablesHoldTheVocabularyInIndexOrder) {
  // Copying each table into a vector compares both the contents and the order at once. The order
  // matters because position in a table is the index its name stands for.
  const std::vector<std::string_view> devices(DeviceNames.begin(), DeviceNames.end());
  EXPECT_EQ(devices, (std::vector<std::string_view>{"unknown", "hmd", "grasp_left", "grasp_right",
                                                    "sensor_0", "sensor_1", "sensor_2", "sensor_3"}));
  const std::vector<std::string_view> recovery(RecoveryResultNames.begin(), RecoveryResultNames.end());
  EXPECT_EQ(recovery, (std::vector<std::string_view>{"none", "proximity_success", "brute_success",
                                                     "recovery_success", "flyaway_recovery_success",
                                                     "failure"}));
  const std::vector<std::string_view> clients(ClientDeviceNames.begin(), ClientDeviceNames.end());
  EXPECT_EQ(clients, (std::vector<std::string_view>{"app", "hmd", "grasp_left", "grasp_right"}));
}

}  // namespace
}  // namespace VLM::Telemetry
