#pragma once

#include <cstdint>

namespace CaptureReport {

// The event objects of a capture file that the report reads, one per shape Knobshell writes.
enum class EventKind : uint8_t {
  VSync,
  AppCompositorFocus,
  AppConnect,
  AppDisconnect,
  LatencyTiming,
  EndFrameAppTiming,
  BeginCompositorFrame,
  EndCompositorFrame,
  LostFrame,
  AtwFrameStats,
  ClientConnectInfo,
};

// One event of the capture with the members the report uses; members of other kinds are 0.
// Times are the runtime's clock in seconds, durations seconds.
struct CaptureEvent {
  EventKind kind = EventKind::VSync;
  double time = 0;  // "Time", or the member named after the event

  // VSync
  double vsyncTime = 0;
  uint64_t frameIndex = 0;
  // AppCompositorFocus, AppConnect, AppDisconnect, LostFrame, ClientConnectInfo
  uint64_t processId = 0;
  // EndFrameAppTiming
  uint64_t appFrameIndex = 0;
  double appBeginRenderingTime = 0;
  double appEndRenderingTime = 0;
  double appGpuRenderDuration = 0;
  // BeginCompositorFrame
  uint64_t compositorFrameIndex = 0;
  // EndCompositorFrame
  double distortionGpuDuration = 0;
  // AtwFrameStats
  double compositionCpuBegin = 0;
  double compositionCpuEnd = 0;
  // LostFrame
  bool compositor = false;
};

// The name of `kind` as the capture writes it.
const char* KindName(EventKind kind);

// Receives the events of a capture in file order. False stops the reading, with `error` (what is
// wrong with the event) reported at its position.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual bool OnEvent(const CaptureEvent& event, const char*& error) = 0;
};

}  // namespace CaptureReport
