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
  uint64_t ProcessId() const { return At<uint64_t>(0); }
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
  double VSyncTime() const { return At<double>(0); }
  uint32_t FrameIndex() const { return At<uint32_t>(8); }
  double TimewarpGPUEndTime() const { return At<double>(16); }
};

class LatencyTimingEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::LatencyTiming;
  using EventView::EventView;
  double LatencyRenderCpuBegin() const { return At<double>(0); }
  double LatencyRenderCpuEnd() const { return At<double>(8); }
  double LatencyRenderIMU() const { return At<double>(16); }
  double LatencyTimewarpCpu() const { return At<double>(24); }
  double LatencyTimewarpLatched() const { return At<double>(32); }
  double LatencyTimewarpGpuEnd() const { return At<double>(40); }
  double LatencyPostPresent() const { return At<double>(48); }
  double ErrorRender() const { return At<double>(56); }
  double ErrorTimewarp() const { return At<double>(64); }
};

class EndFrameAppTimingEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::EndFrameAppTiming;
  using EventView::EventView;
  uint32_t AppFrameIndex() const { return At<uint32_t>(0); }
  double AppRenderIMUTime() const { return At<double>(8); }
  double AppVisibleMidpointTime() const { return At<double>(16); }
  double AppGpuRenderDuration() const { return At<double>(24); }
  double AppBeginRenderingTime() const { return At<double>(32); }
  double AppEndRenderingTime() const { return At<double>(40); }
  double QueueAheadSeconds() const { return At<double>(48); }
  int32_t RenderCount() const { return At<int32_t>(56); }
};

class RuntimeErrorEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::RuntimeError;
  using EventView::EventView;
  uint64_t ProcessId() const { return At<uint64_t>(0); }
  int32_t ResultCode() const { return At<int32_t>(12); }
  // Set when the error is not to be counted or printed.
  bool SkipReport() const { return FlagAt(20); }
  std::string_view Message() const { return TextAt(21, TelemetryEvent::kPayloadSize - 21); }
};

class BeginCompositorFrameEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::BeginCompositorFrame;
  using EventView::EventView;
  uint64_t CompositorFrameIndex() const { return At<uint64_t>(0); }
  bool Atw() const { return FlagAt(8); }
};

class EndCompositorFrameEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::EndCompositorFrame;
  using EventView::EventView;
  double VSyncTime() const { return At<double>(0); }
  double TwGpuEndTime() const { return At<double>(8); }
  double DistortionGpuDuration() const { return At<double>(16); }
};

class LostFrameEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::LostFrame;
  using EventView::EventView;
  // True: the compositor lost the frame; false: the application did.
  bool Compositor() const { return FlagAt(0); }
  uint64_t ProcessId() const { return At<uint64_t>(8); }
};

class AtwFrameStatsEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::AtwFrameStats;
  using EventView::EventView;
  double DesiredVSyncSec() const { return At<double>(0); }
  double DesiredCpuCompositionBeginSec() const { return At<double>(8); }
  double ActualCpuCompositionBeginSec() const { return At<double>(16); }
  double ActualCpuCompositionEndSec() const { return At<double>(24); }
  double ActualCpuPresentStartSec() const { return At<double>(32); }
  double ActualCpuPresentEndSec() const { return At<double>(40); }
  double ActualGpuEndTimeSec() const { return At<double>(64); }
};

class ClientConnectInfoEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::ClientConnectInfo;
  using EventView::EventView;
  uint64_t ProcessId() const { return At<uint64_t>(0); }
  uint32_t CompilerVersion() const { return At<uint32_t>(8); }
  bool RunningUnderDebugger() const { return FlagAt(12); }
  // The SDK version the client asked for.
  int32_t RequestedProduct() const { return At<int32_t>(16); }
  int32_t RequestedMajor() const { return At<int32_t>(20); }
  int32_t RequestedMinor() const { return At<int32_t>(24); }
};

class EngineIdentificationEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::EngineIdentification;
  static constexpr size_t kTextCapacity = 20;
  using EventView::EventView;
  uint64_t ProcessId() const { return At<uint64_t>(0); }
  std::string_view EngineName() const { return TextAt(8, kTextCapacity); }
  std::string_view EngineVersion() const { return TextAt(28, kTextCapacity); }
  std::string_view EnginePluginName() const { return TextAt(48, kTextCapacity); }
  std::string_view EnginePluginVersion() const { return TextAt(68, kTextCapacity); }
};

class DisplayConnectionStatusEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::DisplayConnectionStatus;
  static constexpr int32_t kAttachedAndReady = 4;
  static constexpr int32_t kUnplugged = 2;
  using EventView::EventView;
  int32_t Status() const { return At<int32_t>(0); }
};

class SessionStatusReturnedEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::SessionStatusReturned;
  using EventView::EventView;
  uint64_t ProcessId() const { return At<uint64_t>(0); }
  bool IsVisible() const { return FlagAt(8); }
  bool HmdPresent() const { return FlagAt(9); }
  bool HmdMounted() const { return FlagAt(10); }
  bool DisplayLost() const { return FlagAt(11); }
  bool ShouldQuit() const { return FlagAt(12); }
  bool ShouldRecenter() const { return FlagAt(13); }
};

class RenderDescriptionQueriedEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::RenderDescriptionQueried;
  using EventView::EventView;
  uint64_t ProcessId() const { return At<uint64_t>(0); }
  // 0 left, 1 right; other values come only from a faulty sender.
  int32_t Eye() const { return At<int32_t>(8); }
  float EyeOffsetX() const { return At<float>(12); }
  float EyeOffsetY() const { return At<float>(16); }
  float EyeOffsetZ() const { return At<float>(20); }
};

class LayerRenderPoseEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::LayerRenderPose;
  using EventView::EventView;
  uint64_t ProcessId() const { return At<uint64_t>(0); }
  float PoseValue() const { return At<float>(12); }
};

class SubmittedLayersEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::SubmittedLayers;
  // Two bytes per layer from offset 12: as many layers as the payload can hold.
  static constexpr int32_t kMaxLayers = (TelemetryEvent::kPayloadSize - 12) / 2;
  static constexpr uint8_t kHeadLocked = 4;
  using EventView::EventView;
  uint64_t ProcessId() const { return At<uint64_t>(0); }
  // The count as sent; it may claim more layers than the record holds (see StoredLayerCount).
  int32_t LayerCount() const { return At<int32_t>(8); }
  // The count clipped to 0 .. kMaxLayers.
  int32_t StoredLayerCount() const;
  // The flags byte of layer `index`; nothing for an index outside 0 .. StoredLayerCount() - 1.
  std::optional<uint8_t> LayerFlags(int32_t index) const;
};

class PropertyAccessEvent : public EventView {
 public:
  static constexpr EventType kType = EventType::PropertyAccess;
  using EventView::EventView;
  uint64_t ProcessId() const { return At<uint64_t>(0); }
  std::string_view PropertyName() const { return TextAt(8, TelemetryEvent::kPayloadSize - 8); }
};

}  // namespace VLM::Telemetry
