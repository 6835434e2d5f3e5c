/*
 * Builds TelemetryEvent records for the capture tests. Most makers pass their arguments to the
 * stream's own Records writers, moving the record time to the end of the argument list and turning
 * uint8_t flags into bools. Record and RecordOfType fill only the header themselves. AtwFrameStats
 * also fills the two payload doubles that belong to no field, and AppendFrame pushes five records
 * that together make one 90 Hz compositor frame.
 */
#pragma once

// Realtime event records for the telemetry capture's tests and benchmark, one maker per type the
// capture reads, written by the stream's own writers (telemetry/event_records.h).

#include <cstdint>
#include <vector>

#include "telemetry/event_payloads.h"
#include "telemetry/event_records.h"
#include "telemetry/telemetry_event.h"

namespace KnobshellTest {

namespace T = VLM::Telemetry;

// Only the header is set; value-initialization leaves every payload byte zero.
inline T::TelemetryEvent Record(T::EventType type, double time) {
  T::TelemetryEvent event{};
  event.type = static_cast<int32_t>(type);
  event.time = time;
  return event;
}

// Takes a raw type number, so a test can build a type that the EventType enum does not name. The
// payload is filled with bytes that change with their offset instead of zeros, so a reader that
// copies or skips payload bytes shows it.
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
  // The record time moves from the first argument to the last, where each Records writer used here
  // takes it.
  return T::Records::VSync(vsyncTime, frameIndex, timewarpGpuEnd, time);
}

inline T::TelemetryEvent ProcessRecord(T::EventType type, double time, uint64_t processId) {
  return T::Records::ProcessEvent(type, processId, time);
}

// The nine latency doubles in payload order.
inline T::TelemetryEvent LatencyTiming(double time, const double (&values)[9]) {
  return T::Records::LatencyTiming({values[0], values[1], values[2], values[3], values[4], values[5], values[6],
                                    values[7], values[8]},
                                   time);
}

// Fields follow the order of the writer's aggregate in EndFrameAppTiming, so their order must stay
// in step with it.
struct AppTiming {
  uint32_t frameIndex = 0;
  double renderImu = 0, visibleMidpoint = 0, gpuDuration = 0, begin = 0, end = 0, queueAhead = 0;
  int32_t renderCount = 0;
};

inline T::TelemetryEvent EndFrameAppTiming(double time, const AppTiming& t) {
  return T::Records::EndFrameAppTiming(
      {t.frameIndex, t.renderImu, t.visibleMidpoint, t.gpuDuration, t.begin, t.end, t.queueAhead, t.renderCount}, time);
}

// Any nonzero atw counts as true.
inline T::TelemetryEvent BeginCompositorFrame(double time, uint64_t frameIndex, uint8_t atw) {
  return T::Records::BeginCompositorFrame(frameIndex, atw != 0, time);
}

inline T::TelemetryEvent EndCompositorFrame(double time, double vsyncTime, double twGpuEnd,
                                            double distortionGpu) {
  return T::Records::EndCompositorFrame(vsyncTime, twGpuEnd, distortionGpu, time);
}

inline T::TelemetryEvent LostFrame(double time, uint8_t compositor, uint64_t processId) {
  return T::Records::LostFrame(compositor != 0, processId, time);
}

struct AtwStats {
  double desiredVSync = 0, desiredCpuBegin = 0, cpuBegin = 0, cpuEnd = 0, presentStart = 0,
         presentEnd = 0, gpuEnd = 0;
};

inline T::TelemetryEvent AtwFrameStats(double time, const AtwStats& s) {
  T::TelemetryEvent e = T::Records::AtwFrameStats(
      {s.desiredVSync, s.desiredCpuBegin, s.cpuBegin, s.cpuEnd, s.presentStart, s.presentEnd, s.gpuEnd}, time);
  // The two doubles between the present end and the GPU end belong to no field: nobody may read them.
  T::WritePayload(e, T::AtwFrameStatsEvent::kActualCpuPresentEndSecAt + 8, -1.0);
  // -1 and -2 differ from each other and from every time AppendFrame passes, so a reader that took
  // either slot as a field would show up in a test's output.
  T::WritePayload(e, T::AtwFrameStatsEvent::kActualCpuPresentEndSecAt + 16, -2.0);
  return e;
}

inline T::TelemetryEvent ClientConnectInfo(double time, uint64_t processId,
                                           uint32_t compilerVersion, uint8_t underDebugger) {
  // The three other connect fields are left zero.
  return T::Records::ClientConnectInfo(processId, compilerVersion, underDebugger != 0, 0, 0, 0, time);
}

// A compositor's frame as the service reports it at 90 Hz: vsync, begin and end of the
// compositor frame, the compositor's timing and the application's timing.
inline void AppendFrame(std::vector<T::TelemetryEvent>& records, uint64_t frame, double start) {
  // Worked example for frame 3 from start 0: t = 3/90 ≈ 0.0333 s. The five records carry times t,
  // t+0.001, t+0.005, t+0.006 and t+0.007, all before the next frame's t+0.0111, so frames
  // appended in order keep their records in time order.
  const double period = 1.0 / 90.0;
  const double t = start + static_cast<double>(frame) * period;
  records.push_back(VSync(t, t, static_cast<uint32_t>(frame), t + 0.004));
  records.push_back(BeginCompositorFrame(t + 0.001, frame, 1));
  // The compositor frame ends aiming at the next vsync, t + period.
  records.push_back(EndCompositorFrame(t + 0.005, t + period, t + 0.004, 0.0005));
  records.push_back(AtwFrameStats(t + 0.006, {t + period, t + 0.001, t + 0.0012, t + 0.0021,
                                              t + 0.0022, t + 0.0024, t + 0.004}));
  // The application frame began 8 ms and ended 2 ms before this vsync, and its frame index matches
  // the compositor's.
  records.push_back(EndFrameAppTiming(
      t + 0.007, {static_cast<uint32_t>(frame), t, t + 0.02, 0.006, t - 0.008, t - 0.002, 0.011, 1}));
}

}  // namespace KnobshellTest
