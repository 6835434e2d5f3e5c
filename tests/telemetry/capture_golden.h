/*
 * Holds one fixed set of telemetry records and the exact text that a capture writer must produce
 * from them, so that a test can write the records and compare bytes. GoldenRecords builds the
 * events in order. kGoldenDocument lists them under "Events" in that order, with the keys of each
 * object sorted by name, and ends with a "Stats" object that kGoldenStatistics repeats one tab
 * level shallower. The stats hold together only with kGoldenEventsLost passed alongside the
 * records.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "telemetry/event_records.h"
#include "telemetry/telemetry_event.h"

namespace TelemetryTest {

// A short capture with every captured type, one record of a type the capture leaves out, reals
// that need all 17 digits, a negative count, an infinity and a not-a-number, and events lost: the
// records of the golden capture file, whose bytes (JsonCpp's, as the Linux suite checks) every
// build's writer must give.
inline std::vector<VLM::Telemetry::TelemetryEvent> GoldenRecords() {
  namespace R = VLM::Telemetry::Records;
  using VLM::Telemetry::EventType;
  // JSON has no form for infinities, so the document expects 1e+9999 and -1e+9999; read back as
  // doubles, these overflow to plus and minus infinity.
  const double infinity = std::numeric_limits<double>::infinity();
  // A quiet NaN is expected as null, so it does not read back as a number.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Reals are written with 17 significant digits, so 2.3 appears as 2.2999999999999998 and 0.1 as
  // 0.10000000000000001. Exactly representable values such as 2.5 or 2.3125 stay short, and whole
  // ones keep a ".0" (1.0, 3.0). In LatencyTiming, -0.0 keeps its sign, 5e-324 appears as
  // 4.9406564584124654e-324 and 1e21 as 1e+21. The RuntimeError record has no object in the
  // document. The two LostFrame records, one for each Compositor value, match AppFramesLost 1 and
  // CompositorFramesLost 1.
  return {
      R::ClientConnectInfo(42, 190024210, true, 0, 1, 13, 0.5),
      R::ProcessEvent(EventType::AppConnect, 42, 0.75),
      R::AppCompositorFocus(42, 1.0),
      R::BeginCompositorFrame(7, true, 2.5),
      R::EndFrameAppTiming({3, 2.25, 2.75, 0.004, 2.3, 2.3125, 0.1, -1}, 2.6),
      R::VSync(2.5, 7, 2.51, 2.5),
      R::RuntimeError(42, -1, false, "left out", 2.7),
      R::LostFrame(false, 42, 2.8),
      R::LostFrame(true, 0, 2.85),
      R::AtwFrameStats({2.511, 2.5, 2.5001, 2.5032, 2.504, 2.505, 2.509}, 2.9),
      R::LatencyTiming({1e-7, 123456789012345678.0, -0.0, infinity, -infinity, nan, 1e21, 5e-324, 0}, 3.0),
      R::EndCompositorFrame(2.5, 2.51, 0.0009, 3.05),
      R::BeginCompositorFrame(9, false, 3.1),
      R::ProcessEvent(EventType::AppDisconnect, 42, 3.5),
  };
}

inline constexpr uint64_t kGoldenEventsLost = 5;

// The file for GoldenRecords with kGoldenEventsLost events lost.
inline constexpr const char* kGoldenDocument =
    "{\n"
    "\t\"Events\" : \n"
    "\t[\n"
    "\t\t{\n"
    "\t\t\t\"ClientConnectInfo\" : 0.5,\n"
    "\t\t\t\"CompilerVersion\" : 190024210,\n"
    "\t\t\t\"RunningUnderDebugger\" : true\n"
    "\t\t},\n"
    "\t\t{\n"
    "\t\t\t\"AppConnect\" : 0.75,\n"
    "\t\t\t\"ProcessID\" : 42\n"
    "\t\t},\n"
    "\t\t{\n"
    "\t\t\t\"AppCompositorFocus\" : 1.0,\n"
    "\t\t\t\"ProcessID\" : 42\n"
    "\t\t},\n"
    "\t\t{\n"
    "\t\t\t\"Atw\" : true,\n"
    "\t\t\t\"CompositorFrameIndex\" : 7,\n"
    "\t\t\t\"Name\" : \"BeginCompositorFrame\",\n"
    "\t\t\t\"Time\" : 2.5\n"
    "\t\t},\n"
    "\t\t{\n"
    "\t\t\t\"AppBeginRenderingTime\" : 2.2999999999999998,\n"
    "\t\t\t\"AppEndRenderingTime\" : 2.3125,\n"
    "\t\t\t\"AppFrameIndex\" : 3,\n"
    "\t\t\t\"AppGpuRenderDuration\" : 0.0040000000000000001,\n"
    "\t\t\t\"AppRenderIMUTime\" : 2.25,\n"
    "\t\t\t\"AppVisibleMidpointTime\" : 2.75,\n"
    "\t\t\t\"EndFrameAppTiming\" : 2.6000000000000001,\n"
    "\t\t\t\"QueueAheadSeconds\" : 0.10000000000000001,\n"
    "\t\t\t\"RenderCount\" : -1\n"
    "\t\t},\n"
    "\t\t{\n"
    "\t\t\t\"FrameIndex\" : 7,\n"
    "\t\t\t\"Name\" : \"VSync\",\n"
    "\t\t\t\"Time\" : 2.5,\n"
    "\t\t\t\"TimewarpGPUEndTime\" : 2.5099999999999998,\n"
    "\t\t\t\"VSyncTime\" : 2.5\n"
    "\t\t},\n"
    "\t\t{\n"
    "\t\t\t\"Compositor\" : false,\n"
    "\t\t\t\"LostFrame\" : 2.7999999999999998,\n"
    "\t\t\t\"ProcessId\" : 42\n"
    "\t\t},\n"
    "\t\t{\n"
    "\t\t\t\"Compositor\" : true,\n"
    "\t\t\t\"LostFrame\" : 2.8500000000000001,\n"
    "\t\t\t\"ProcessId\" : 0\n"
    "\t\t},\n"
    "\t\t{\n"
    "\t\t\t\"ActualCpuCompositionBeginSec\" : 2.5001000000000002,\n"
    "\t\t\t\"ActualCpuCompositionEndSec\" : 2.5032000000000001,\n"
    "\t\t\t\"ActualCpuPresentEndSec\" : 2.5049999999999999,\n"
    "\t\t\t\"ActualCpuPresentStartSec\" : 2.504,\n"
    "\t\t\t\"ActualGpuEndTimeSec\" : 2.5089999999999999,\n"
    "\t\t\t\"DesiredCpuCompositionBeginSec\" : 2.5,\n"
    "\t\t\t\"DesiredVSyncSec\" : 2.5110000000000001,\n"
    "\t\t\t\"Name\" : \"AtwFrameStats\",\n"
    "\t\t\t\"Time\" : 2.8999999999999999\n"
    "\t\t},\n"
    "\t\t{\n"
    "\t\t\t\"ErrorRender\" : 4.9406564584124654e-324,\n"
    "\t\t\t\"ErrorTimewarp\" : 0.0,\n"
    "\t\t\t\"LatencyPostPresent\" : 1e+21,\n"
    "\t\t\t\"LatencyRenderCpuBegin\" : 9.9999999999999995e-08,\n"
    "\t\t\t\"LatencyRenderCpuEnd\" : 1.2345678901234568e+17,\n"
    "\t\t\t\"LatencyRenderIMU\" : -0.0,\n"
    "\t\t\t\"LatencyTimewarpCpu\" : 1e+9999,\n"
    "\t\t\t\"LatencyTimewarpGpuEnd\" : null,\n"
    "\t\t\t\"LatencyTimewarpLatched\" : -1e+9999,\n"
    "\t\t\t\"LatencyTiming\" : 3.0\n"
    "\t\t},\n"
    "\t\t{\n"
    "\t\t\t\"DistortionGpuDuration\" : 0.00089999999999999998,\n"
    "\t\t\t\"Name\" : \"EndCompositorFrame\",\n"
    "\t\t\t\"Time\" : 3.0499999999999998,\n"
    "\t\t\t\"TwGpuEndTime\" : 2.5099999999999998,\n"
    "\t\t\t\"VSyncTime\" : 2.5\n"
    "\t\t},\n"
    "\t\t{\n"
    "\t\t\t\"Atw\" : false,\n"
    "\t\t\t\"CompositorFrameIndex\" : 9,\n"
    "\t\t\t\"Name\" : \"BeginCompositorFrame\",\n"
    "\t\t\t\"Time\" : 3.1000000000000001\n"
    "\t\t},\n"
    "\t\t{\n"
    "\t\t\t\"AppDisconnect\" : 3.5,\n"
    "\t\t\t\"ProcessID\" : 42\n"
    "\t\t}\n"
    "\t],\n"
    "\t\"Stats\" : \n"
    "\t{\n"
    "\t\t\"AppCpuRenderDurationAvg\" : 0.012500000000000178,\n"
    "\t\t\"AppCpuRenderDurationMax\" : 0.012500000000000178,\n"
    "\t\t\"AppCpuRenderDurationMin\" : 0.012500000000000178,\n"
    "\t\t\"AppFramesLost\" : 1,\n"
    "\t\t\"AppFramesLostPercent\" : 33.333333333333329,\n"
    "\t\t\"AppGpuRenderDurationAvg\" : 0.0040000000000000001,\n"
    "\t\t\"AppGpuRenderDurationMax\" : 0.0040000000000000001,\n"
    "\t\t\"AppGpuRenderDurationMin\" : 0.0040000000000000001,\n"
    "\t\t\"CompositorCpuRenderDurationAvg\" : 0.0030999999999998806,\n"
    "\t\t\"CompositorCpuRenderDurationMax\" : 0.0030999999999998806,\n"
    "\t\t\"CompositorCpuRenderDurationMin\" : 0.0030999999999998806,\n"
    "\t\t\"CompositorFramesLost\" : 1,\n"
    "\t\t\"CompositorFramesLostPercent\" : 33.333333333333329,\n"
    "\t\t\"EventsLost\" : 5,\n"
    "\t\t\"NumFrames\" : 3.0,\n"
    "\t\t\"QueueAheadSecondsAvg\" : 0.10000000000000001,\n"
    "\t\t\"QueueAheadSecondsMax\" : 0.10000000000000001,\n"
    "\t\t\"QueueAheadSecondsMin\" : 0.10000000000000001\n"
    "\t}\n"
    "}";

// Its "Stats" object as shown to the user.
inline constexpr const char* kGoldenStatistics =
    "{\n"
    "\t\"AppCpuRenderDurationAvg\" : 0.012500000000000178,\n"
    "\t\"AppCpuRenderDurationMax\" : 0.012500000000000178,\n"
    "\t\"AppCpuRenderDurationMin\" : 0.012500000000000178,\n"
    "\t\"AppFramesLost\" : 1,\n"
    "\t\"AppFramesLostPercent\" : 33.333333333333329,\n"
    "\t\"AppGpuRenderDurationAvg\" : 0.0040000000000000001,\n"
    "\t\"AppGpuRenderDurationMax\" : 0.0040000000000000001,\n"
    "\t\"AppGpuRenderDurationMin\" : 0.0040000000000000001,\n"
    "\t\"CompositorCpuRenderDurationAvg\" : 0.0030999999999998806,\n"
    "\t\"CompositorCpuRenderDurationMax\" : 0.0030999999999998806,\n"
    "\t\"CompositorCpuRenderDurationMin\" : 0.0030999999999998806,\n"
    "\t\"CompositorFramesLost\" : 1,\n"
    "\t\"CompositorFramesLostPercent\" : 33.333333333333329,\n"
    "\t\"EventsLost\" : 5,\n"
    "\t\"NumFrames\" : 3.0,\n"
    "\t\"QueueAheadSecondsAvg\" : 0.10000000000000001,\n"
    "\t\"QueueAheadSecondsMax\" : 0.10000000000000001,\n"
    "\t\"QueueAheadSecondsMin\" : 0.10000000000000001\n"
    "}";

}  // namespace TelemetryTest
