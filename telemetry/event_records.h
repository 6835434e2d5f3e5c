#pragma once

// Writers of the realtime event records, one per event type, beside the views that read them
// (event_payloads.h): each writes its fields at the offsets its view declares, so a record's layout
// is defined once. The runtime's stand-in publishes them; the tests build their records with them.
// Every writer stamps the record with `time` (seconds on the shared monotonic clock) and clips
// texts to their field, always leaving a terminating NUL.

#include <cstdint>
#include <span>
#include <string_view>

#include "telemetry/telemetry_event.h"

namespace VLM::Telemetry::Records {

// One submitted layer as the record carries it: its type and the low byte of its flags.
struct LayerEntry {
  uint8_t type = 0;
  uint8_t flags = 0;
  friend bool operator==(const LayerEntry&, const LayerEntry&) = default;
};

// The code of the record that stands in for events a subscriber lost.
inline constexpr int32_t kEventsLostCode = -90011;

// Types whose payload is the client process id alone (AppConnect, SessionCreated, ...).
TelemetryEvent ProcessEvent(EventType type, uint64_t pid, double time);

TelemetryEvent RuntimeError(uint64_t pid, int32_t code, bool skipReport, std::string_view text, double time);
TelemetryEvent ClientConnectInfo(uint64_t pid, uint32_t compilerVersion, bool underDebugger, int32_t product,
                                 int32_t major, int32_t minor, double time);
TelemetryEvent EngineIdentification(uint64_t pid, std::string_view name, std::string_view version,
                                    std::string_view pluginName, std::string_view pluginVersion, double time);
TelemetryEvent DisplayConnectionStatus(int32_t status, double time);
TelemetryEvent SessionStatusReturned(uint64_t pid, int64_t statusBits, double time);
TelemetryEvent RenderDescriptionQueried(uint64_t pid, int32_t eye, float x, float y, float z, double time);
TelemetryEvent LayerRenderPose(uint64_t pid, float value, double time);
TelemetryEvent SubmittedLayers(uint64_t pid, std::span<const LayerEntry> layers, double time);
TelemetryEvent PropertyAccess(uint64_t pid, std::string_view name, double time);

struct AppTiming {
  uint32_t frameIndex = 0;
  double renderImuTime = 0;
  double visibleMidpointTime = 0;
  double gpuRenderDuration = 0;
  double beginRenderingTime = 0;
  double endRenderingTime = 0;
  double queueAheadSeconds = 0;
  int32_t renderCount = 0;
};
// EndFrameAppTiming carries no process id: the frame's timing only.
TelemetryEvent EndFrameAppTiming(const AppTiming& timing, double time);

// The compositor's records.
TelemetryEvent VSync(double vsyncTime, uint32_t frameIndex, double timewarpGpuEndTime, double time);
TelemetryEvent AppCompositorFocus(uint64_t pid, double time);
TelemetryEvent BeginCompositorFrame(uint64_t compositorFrameIndex, bool atw, double time);
TelemetryEvent EndCompositorFrame(double vsyncTime, double twGpuEndTime, double distortionGpuDuration, double time);
TelemetryEvent LostFrame(bool compositor, uint64_t pid, double time);

struct AtwStats {
  double desiredVSync = 0;
  double desiredCpuCompositionBegin = 0;
  double actualCpuCompositionBegin = 0;
  double actualCpuCompositionEnd = 0;
  double actualCpuPresentStart = 0;
  double actualCpuPresentEnd = 0;
  double actualGpuEnd = 0;
};
TelemetryEvent AtwFrameStats(const AtwStats& stats, double time);

struct Latency {
  double renderCpuBegin = 0;
  double renderCpuEnd = 0;
  double renderImu = 0;
  double timewarpCpu = 0;
  double timewarpLatched = 0;
  double timewarpGpuEnd = 0;
  double postPresent = 0;
  double errorRender = 0;
  double errorTimewarp = 0;
};
TelemetryEvent LatencyTiming(const Latency& latency, double time);

}  // namespace VLM::Telemetry::Records
