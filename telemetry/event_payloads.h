#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "telemetry/telemetry_event.h"

namespace VLM::Telemetry {

// Read-only views of the payloads that the programs read, one per event type. A consumer switches
// on the record's type and wraps the record in the matching view:
//
//   if (e.Is(EventType::PropertyAccess)) { PropertyAccessEvent a(e); Use(a.ProcessId(), a.PropertyName()); }
//
// Every getter reads only bytes inside the payload, whatever the record holds: texts stop at their
// first NUL or at the end of their field, booleans are "any non-zero byte". A view (and a text it
// returns) refers into the record and is valid only as long as the record is.

// The text in payload bytes [offset, offset + capacity), up to its first NUL, clipped to the payload.
std::string_view PayloadText(const TelemetryEvent& event, size_t offset, size_t capacity);

class EventView {
 public:
  explicit EventView(const TelemetryEvent& event) : event_(event) {}
  double Time() const { return event_.time; }

 protected:
  template <typename T>
  T At(size_t offset) const { return ReadPayload<T>(event_, offset); }
  bool FlagAt(size_t offset) const { return ReadPayload<uint8_t>(event_, offset) != 0; }
  std::string_view TextAt(size_t offset, size_t capacity) const {
    return PayloadText(event_, offset, capacity);
  }

  const TelemetryEvent& event_;
};

// Types whose payload is the client process id alone.
template <EventType T>
class ProcessEvent : public EventView {
 public:
  static constexpr EventType kType = T;
  using EventView::EventView;
  // Where each field starts in the payload; the writers (event_records.h) use the same.
  static constexpr size_t kProcessIdAt = 0;
  uint64_t ProcessId() const { return At<uint64_t>(kProcessIdAt); }
};

using AppCompositorFocusEvent = ProcessEvent<EventType::AppCompositorFocus>;
using AppConnectEvent = ProcessEvent<EventType::AppConnect>;
using AppDisconnectEvent = ProcessEvent<EventType::AppDisconnect>;
using SessionCreatedEvent = ProcessEvent<EventType::SessionCreated>;
using SessionDestroyedEvent = ProcessEvent<EventType::SessionDestroyed>;
using FrameSubmittedEvent = ProcessEvent<EventType::FrameSubmitted>;
using RecenterFlagClearedEvent = ProcessEvent<EventType::RecenterFlagCleared>;
using SwapChainCommittedEvent = ProcessEvent<EventType::SwapChainCommitted>;

class VSyncEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::VSync;
  using EventView::EventView;
  // Where each field starts in the payload; the writers (event_records.h) use the same.
  static constexpr size_t kVSyncTimeAt = 0;
  static constexpr size_t kFrameIndexAt = 8;
  static constexpr size_t kTimewarpGPUEndTimeAt = 16;
  double VSyncTime() const { return At<double>(kVSyncTimeAt); }
  uint32_t FrameIndex() const { return At<uint32_t>(kFrameIndexAt); }
  double TimewarpGPUEndTime() const { return At<double>(kTimewarpGPUEndTimeAt); }
};

class LatencyTimingEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::LatencyTiming;
  using EventView::EventView;
  // Where each field starts in the payload; the writers (event_records.h) use the same.
  static constexpr size_t kLatencyRenderCpuBeginAt = 0;
  static constexpr size_t kLatencyRenderCpuEndAt = 8;
  static constexpr size_t kLatencyRenderIMUAt = 16;
  static constexpr size_t kLatencyTimewarpCpuAt = 24;
  static constexpr size_t kLatencyTimewarpLatchedAt = 32;
  static constexpr size_t kLatencyTimewarpGpuEndAt = 40;
  static constexpr size_t kLatencyPostPresentAt = 48;
  static constexpr size_t kErrorRenderAt = 56;
  static constexpr size_t kErrorTimewarpAt = 64;
  double LatencyRenderCpuBegin() const { return At<double>(kLatencyRenderCpuBeginAt); }
  double LatencyRenderCpuEnd() const { return At<double>(kLatencyRenderCpuEndAt); }
  double LatencyRenderIMU() const { return At<double>(kLatencyRenderIMUAt); }
  double LatencyTimewarpCpu() const { return At<double>(kLatencyTimewarpCpuAt); }
  double LatencyTimewarpLatched() const { return At<double>(kLatencyTimewarpLatchedAt); }
  double LatencyTimewarpGpuEnd() const { return At<double>(kLatencyTimewarpGpuEndAt); }
  double LatencyPostPresent() const { return At<double>(kLatencyPostPresentAt); }
  double ErrorRender() const { return At<double>(kErrorRenderAt); }
  double ErrorTimewarp() const { return At<double>(kErrorTimewarpAt); }
};

class EndFrameAppTimingEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::EndFrameAppTiming;
  using EventView::EventView;
  // Where each field starts in the payload; the writers (event_records.h) use the same.
  static constexpr size_t kAppFrameIndexAt = 0;
  static constexpr size_t kAppRenderIMUTimeAt = 8;
  static constexpr size_t kAppVisibleMidpointTimeAt = 16;
  static constexpr size_t kAppGpuRenderDurationAt = 24;
  static constexpr size_t kAppBeginRenderingTimeAt = 32;
  static constexpr size_t kAppEndRenderingTimeAt = 40;
  static constexpr size_t kQueueAheadSecondsAt = 48;
  static constexpr size_t kRenderCountAt = 56;
  uint32_t AppFrameIndex() const { return At<uint32_t>(kAppFrameIndexAt); }
  double AppRenderIMUTime() const { return At<double>(kAppRenderIMUTimeAt); }
  double AppVisibleMidpointTime() const { return At<double>(kAppVisibleMidpointTimeAt); }
  double AppGpuRenderDuration() const { return At<double>(kAppGpuRenderDurationAt); }
  double AppBeginRenderingTime() const { return At<double>(kAppBeginRenderingTimeAt); }
  double AppEndRenderingTime() const { return At<double>(kAppEndRenderingTimeAt); }
  double QueueAheadSeconds() const { return At<double>(kQueueAheadSecondsAt); }
  int32_t RenderCount() const { return At<int32_t>(kRenderCountAt); }
};

class RuntimeErrorEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::RuntimeError;
  using EventView::EventView;
  // Where each field starts in the payload; the writers (event_records.h) use the same.
  static constexpr size_t kProcessIdAt = 0;
  static constexpr size_t kResultCodeAt = 12;
  static constexpr size_t kSkipReportAt = 20;
  static constexpr size_t kMessageAt = 21;
  uint64_t ProcessId() const { return At<uint64_t>(kProcessIdAt); }
  int32_t ResultCode() const { return At<int32_t>(kResultCodeAt); }
  // Set when the error is not to be counted or printed.
  bool SkipReport() const { return FlagAt(kSkipReportAt); }
  std::string_view Message() const { return TextAt(kMessageAt, TelemetryEvent::kPayloadSize - kMessageAt); }
};

class BeginCompositorFrameEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::BeginCompositorFrame;
  using EventView::EventView;
  // Where each field starts in the payload; the writers (event_records.h) use the same.
  static constexpr size_t kCompositorFrameIndexAt = 0;
  static constexpr size_t kAtwAt = 8;
  uint64_t CompositorFrameIndex() const { return At<uint64_t>(kCompositorFrameIndexAt); }
  bool Atw() const { return FlagAt(kAtwAt); }
};

class EndCompositorFrameEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::EndCompositorFrame;
  using EventView::EventView;
  // Where each field starts in the payload; the writers (event_records.h) use the same.
  static constexpr size_t kVSyncTimeAt = 0;
  static constexpr size_t kTwGpuEndTimeAt = 8;
  static constexpr size_t kDistortionGpuDurationAt = 16;
  double VSyncTime() const { return At<double>(kVSyncTimeAt); }
  double TwGpuEndTime() const { return At<double>(kTwGpuEndTimeAt); }
  double DistortionGpuDuration() const { return At<double>(kDistortionGpuDurationAt); }
};

class LostFrameEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::LostFrame;
  using EventView::EventView;
  // Where each field starts in the payload; the writers (event_records.h) use the same.
  static constexpr size_t kCompositorAt = 0;
  static constexpr size_t kProcessIdAt = 8;
  // True: the compositor lost the frame; false: the application did.
  bool Compositor() const { return FlagAt(kCompositorAt); }
  uint64_t ProcessId() const { return At<uint64_t>(kProcessIdAt); }
};

class AtwFrameStatsEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::AtwFrameStats;
  using EventView::EventView;
  // Where each field starts in the payload; the writers (event_records.h) use the same.
  static constexpr size_t kDesiredVSyncSecAt = 0;
  static constexpr size_t kDesiredCpuCompositionBeginSecAt = 8;
  static constexpr size_t kActualCpuCompositionBeginSecAt = 16;
  static constexpr size_t kActualCpuCompositionEndSecAt = 24;
  static constexpr size_t kActualCpuPresentStartSecAt = 32;
  static constexpr size_t kActualCpuPresentEndSecAt = 40;
  static constexpr size_t kActualGpuEndTimeSecAt = 64;
  double DesiredVSyncSec() const { return At<double>(kDesiredVSyncSecAt); }
  double DesiredCpuCompositionBeginSec() const { return At<double>(kDesiredCpuCompositionBeginSecAt); }
  double ActualCpuCompositionBeginSec() const { return At<double>(kActualCpuCompositionBeginSecAt); }
  double ActualCpuCompositionEndSec() const { return At<double>(kActualCpuCompositionEndSecAt); }
  double ActualCpuPresentStartSec() const { return At<double>(kActualCpuPresentStartSecAt); }
  double ActualCpuPresentEndSec() const { return At<double>(kActualCpuPresentEndSecAt); }
  double ActualGpuEndTimeSec() const { return At<double>(kActualGpuEndTimeSecAt); }
};

class ClientConnectInfoEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::ClientConnectInfo;
  using EventView::EventView;
  // Where each field starts in the payload; the writers (event_records.h) use the same.
  static constexpr size_t kProcessIdAt = 0;
  static constexpr size_t kCompilerVersionAt = 8;
  static constexpr size_t kRunningUnderDebuggerAt = 12;
  static constexpr size_t kRequestedProductAt = 16;
  static constexpr size_t kRequestedMajorAt = 20;
  static constexpr size_t kRequestedMinorAt = 24;
  uint64_t ProcessId() const { return At<uint64_t>(kProcessIdAt); }
  uint32_t CompilerVersion() const { return At<uint32_t>(kCompilerVersionAt); }
  bool RunningUnderDebugger() const { return FlagAt(kRunningUnderDebuggerAt); }
  // The SDK version the client asked for.
  int32_t RequestedProduct() const { return At<int32_t>(kRequestedProductAt); }
  int32_t RequestedMajor() const { return At<int32_t>(kRequestedMajorAt); }
  int32_t RequestedMinor() const { return At<int32_t>(kRequestedMinorAt); }
};

class EngineIdentificationEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::EngineIdentification;
  static constexpr size_t kTextCapacity = 20;
  using EventView::EventView;
  // Where each field starts in the payload; the writers (event_records.h) use the same.
  static constexpr size_t kProcessIdAt = 0;
  static constexpr size_t kEngineNameAt = 8;
  static constexpr size_t kEngineVersionAt = 28;
  static constexpr size_t kEnginePluginNameAt = 48;
  static constexpr size_t kEnginePluginVersionAt = 68;
  uint64_t ProcessId() const { return At<uint64_t>(kProcessIdAt); }
  std::string_view EngineName() const { return TextAt(kEngineNameAt, kTextCapacity); }
  std::string_view EngineVersion() const { return TextAt(kEngineVersionAt, kTextCapacity); }
  std::string_view EnginePluginName() const { return TextAt(kEnginePluginNameAt, kTextCapacity); }
  std::string_view EnginePluginVersion() const { return TextAt(kEnginePluginVersionAt, kTextCapacity); }
};

class DisplayConnectionStatusEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::DisplayConnectionStatus;
  static constexpr int32_t kAttachedAndReady = 4;
  static constexpr int32_t kUnplugged = 2;
  using EventView::EventView;
  // Where each field starts in the payload; the writers (event_records.h) use the same.
  static constexpr size_t kStatusAt = 0;
  int32_t Status() const { return At<int32_t>(kStatusAt); }
};

class SessionStatusReturnedEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::SessionStatusReturned;
  using EventView::EventView;
  // Where each field starts in the payload; the writers (event_records.h) use the same.
  static constexpr size_t kProcessIdAt = 0;
  static constexpr size_t kIsVisibleAt = 8;
  static constexpr size_t kHmdPresentAt = 9;
  static constexpr size_t kHmdMountedAt = 10;
  static constexpr size_t kDisplayLostAt = 11;
  static constexpr size_t kShouldQuitAt = 12;
  static constexpr size_t kShouldRecenterAt = 13;
  uint64_t ProcessId() const { return At<uint64_t>(kProcessIdAt); }
  bool IsVisible() const { return FlagAt(kIsVisibleAt); }
  bool HmdPresent() const { return FlagAt(kHmdPresentAt); }
  bool HmdMounted() const { return FlagAt(kHmdMountedAt); }
  bool DisplayLost() const { return FlagAt(kDisplayLostAt); }
  bool ShouldQuit() const { return FlagAt(kShouldQuitAt); }
  bool ShouldRecenter() const { return FlagAt(kShouldRecenterAt); }
};

class RenderDescriptionQueriedEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::RenderDescriptionQueried;
  using EventView::EventView;
  // Where each field starts in the payload; the writers (event_records.h) use the same.
  static constexpr size_t kProcessIdAt = 0;
  static constexpr size_t kEyeAt = 8;
  static constexpr size_t kEyeOffsetXAt = 12;
  static constexpr size_t kEyeOffsetYAt = 16;
  static constexpr size_t kEyeOffsetZAt = 20;
  uint64_t ProcessId() const { return At<uint64_t>(kProcessIdAt); }
  // 0 left, 1 right; other values come only from a faulty sender.
  int32_t Eye() const { return At<int32_t>(kEyeAt); }
  float EyeOffsetX() const { return At<float>(kEyeOffsetXAt); }
  float EyeOffsetY() const { return At<float>(kEyeOffsetYAt); }
  float EyeOffsetZ() const { return At<float>(kEyeOffsetZAt); }
};

class LayerRenderPoseEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::LayerRenderPose;
  using EventView::EventView;
  // Where each field starts in the payload; the writers (event_records.h) use the same.
  static constexpr size_t kProcessIdAt = 0;
  static constexpr size_t kPoseValueAt = 12;
  uint64_t ProcessId() const { return At<uint64_t>(kProcessIdAt); }
  float PoseValue() const { return At<float>(kPoseValueAt); }
};

class SubmittedLayersEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::SubmittedLayers;
  // Two bytes per layer (its type, then its flags) from kLayersAt: as many layers as the payload
  // can hold.
  static constexpr size_t kLayersAt = 12;
  static constexpr int32_t kMaxLayers = (TelemetryEvent::kPayloadSize - kLayersAt) / 2;
  static constexpr uint8_t kHeadLocked = 4;
  using EventView::EventView;
  // Where each field starts in the payload; the writers (event_records.h) use the same.
  static constexpr size_t kProcessIdAt = 0;
  static constexpr size_t kLayerCountAt = 8;
  uint64_t ProcessId() const { return At<uint64_t>(kProcessIdAt); }
  // The count as sent; it may claim more layers than the record holds (see StoredLayerCount).
  int32_t LayerCount() const { return At<int32_t>(kLayerCountAt); }
  // The count clipped to 0 .. kMaxLayers.
  int32_t StoredLayerCount() const;
  // The flags byte of layer `index`; nothing for an index outside 0 .. StoredLayerCount() - 1.
  std::optional<uint8_t> LayerFlags(int32_t index) const;
};

class PropertyAccessEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::PropertyAccess;
  using EventView::EventView;
  // Where each field starts in the payload; the writers (event_records.h) use the same.
  static constexpr size_t kProcessIdAt = 0;
  static constexpr size_t kPropertyNameAt = 8;
  uint64_t ProcessId() const { return At<uint64_t>(kProcessIdAt); }
  std::string_view PropertyName() const { return TextAt(kPropertyNameAt, TelemetryEvent::kPayloadSize - kPropertyNameAt); }
};

}  // namespace VLM::Telemetry
