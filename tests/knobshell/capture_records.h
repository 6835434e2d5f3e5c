#pragma once

// Realtime event records for the telemetry capture's tests and benchmark, one maker per type the
// capture reads, with the payload laid out as the service sends it.

#include <cstdint>
#include <vector>

#include "telemetry/telemetry_event.h"

namespace KnobshellTest {

namespace T = VLM::Telemetry;

inline T::TelemetryEvent Record(T::EventType type, double time) {
  T::TelemetryEvent event{};
  event.type = static_cast<int32_t>(type);
  event.time = time;
  return event;
}

inline T::TelemetryEvent RecordOfType(int32_t type, double time) {
  T::TelemetryEvent event{};
  event.type = type;
  event.time = time;
  for (size_t offset = 0; offset < T::TelemetryEvent::kPayloadSize; ++offset) {
    event.payload[offset] = static_cast<unsigned char>(0x40 + offset);
  }
  return event;
}

inline T::TelemetryEvent VSync(double time, double vsyncTime, uint32_t frameIndex,
                               double timewarpGpuEnd) {
  T::TelemetryEvent e = Record(T::EventType::VSync, time);
  T::WritePayload(e, 0, vsyncTime);
  T::WritePayload(e, 8, frameIndex);
  T::WritePayload(e, 16, timewarpGpuEnd);
  return e;
}

inline T::TelemetryEvent ProcessRecord(T::EventType type, double time, uint64_t processId) {
  T::TelemetryEvent e = Record(type, time);
  T::WritePayload(e, 0, processId);
  return e;
}

// The nine latency doubles in payload order.
inline T::TelemetryEvent LatencyTiming(double time, const double (&values)[9]) {
  T::TelemetryEvent e = Record(T::EventType::LatencyTiming, time);
  for (size_t i = 0; i < 9; ++i) {
    T::WritePayload(e, 8 * i, values[i]);
  }
  return e;
}

struct AppTiming {
  uint32_t frameIndex = 0;
  double renderImu = 0, visibleMidpoint = 0, gpuDuration = 0, begin = 0, end = 0, queueAhead = 0;
  int32_t renderCount = 0;
};

inline T::TelemetryEvent EndFrameAppTiming(double time, const AppTiming& t) {
  T::TelemetryEvent e = Record(T::EventType::EndFrameAppTiming, time);
  T::WritePayload(e, 0, t.frameIndex);
  T::WritePayload(e, 8, t.renderImu);
  T::WritePayload(e, 16, t.visibleMidpoint);
  T::WritePayload(e, 24, t.gpuDuration);
  T::WritePayload(e, 32, t.begin);
  T::WritePayload(e, 40, t.end);
  T::WritePayload(e, 48, t.queueAhead);
  T::WritePayload(e, 56, t.renderCount);
  return e;
}

inline T::TelemetryEvent BeginCompositorFrame(double time, uint64_t frameIndex, uint8_t atw) {
  T::TelemetryEvent e = Record(T::EventType::BeginCompositorFrame, time);
  T::WritePayload(e, 0, frameIndex);
  T::WritePayload(e, 8, atw);
  return e;
}

inline T::TelemetryEvent EndCompositorFrame(double time, double vsyncTime, double twGpuEnd,
                                            double distortionGpu) {
  T::TelemetryEvent e = Record(T::EventType::EndCompositorFrame, time);
  T::WritePayload(e, 0, vsyncTime);
  T::WritePayload(e, 8, twGpuEnd);
  T::WritePayload(e, 16, distortionGpu);
  return e;
}

inline T::TelemetryEvent LostFrame(double time, uint8_t compositor, uint64_t processId) {
  T::TelemetryEvent e = Record(T::EventType::LostFrame, time);
  T::WritePayload(e, 0, compositor);
  T::WritePayload(e, 8, processId);
  return e;
}

struct AtwStats {
  double desiredVSync = 0, desiredCpuBegin = 0, cpuBegin = 0, cpuEnd = 0, presentStart = 0,
         presentEnd = 0, gpuEnd = 0;
};

inline T::TelemetryEvent AtwFrameStats(double time, const AtwStats& s) {
  T::TelemetryEvent e = Record(T::EventType::AtwFrameStats, time);
  T::WritePayload(e, 0, s.desiredVSync);
  T::WritePayload(e, 8, s.desiredCpuBegin);
  T::WritePayload(e, 16, s.cpuBegin);
  T::WritePayload(e, 24, s.cpuEnd);
  T::WritePayload(e, 32, s.presentStart);
  T::WritePayload(e, 40, s.presentEnd);
  T::WritePayload(e, 48, -1.0);  // bytes nobody reads
  T::WritePayload(e, 56, -2.0);
  T::WritePayload(e, 64, s.gpuEnd);
  return e;
}

inline T::TelemetryEvent ClientConnectInfo(double time, uint64_t processId,
                                           uint32_t compilerVersion, uint8_t underDebugger) {
  T::TelemetryEvent e = Record(T::EventType::ClientConnectInfo, time);
  T::WritePayload(e, 0, processId);
  T::WritePayload(e, 8, compilerVersion);
  T::WritePayload(e, 12, underDebugger);
  return e;
}

// A compositor's frame as the service reports it at 90 Hz: vsync, begin and end of the
// compositor frame, the compositor's timing and the application's timing.
inline void AppendFrame(std::vector<T::TelemetryEvent>& records, uint64_t frame, double start) {
  const double period = 1.0 / 90.0;
  const double t = start + static_cast<double>(frame) * period;
  records.push_back(VSync(t, t, static_cast<uint32_t>(frame), t + 0.004));
  records.push_back(BeginCompositorFrame(t + 0.001, frame, 1));
  records.push_back(EndCompositorFrame(t + 0.005, t + period, t + 0.004, 0.0005));
  records.push_back(AtwFrameStats(t + 0.006, {t + period, t + 0.001, t + 0.0012, t + 0.0021,
                                              t + 0.0022, t + 0.0024, t + 0.004}));
  records.push_back(EndFrameAppTiming(
      t + 0.007, {static_cast<uint32_t>(frame), t, t + 0.02, 0.006, t - 0.008, t - 0.002, 0.011, 1}));
}

}  // namespace KnobshellTest
