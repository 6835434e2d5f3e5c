/*
 * Turns one telemetry record into the capture file's JSON object. CaptureEventJson walks a fixed
 * table of event types, and the first entry the record matches supplies a builder. The builder
 * reads the record through its typed view and fills the object's fields. Compositor, VSync and
 * frame-stats events put their name under "Name" and their time under "Time". Application,
 * latency, lost-frame and connect-info events put the time under a key named after the event.
 * Counters and IDs go through Unsigned, so they are stored as JSON unsigned integers.
 */
#include "knobshell/capture_event_json.h"

#include "telemetry/event_payloads.h"

namespace Knobshell {

namespace {

namespace T = VLM::Telemetry;
using T::EventType;

// Unsigned fields are written as unsigned integers, the rest of the numbers as reals.
Json::Value Unsigned(uint64_t value) { return Json::Value(Json::UInt64(value)); }

// Each builder receives an object that is already empty, so it only adds keys.
void VSync(const T::TelemetryEvent& event, Json::Value& o) {
  const T::VSyncEvent e(event);
  o["Name"] = "VSync";
  o["Time"] = e.Time();
  o["VSyncTime"] = e.VSyncTime();
  o["FrameIndex"] = Unsigned(e.FrameIndex());
  o["TimewarpGPUEndTime"] = e.TimewarpGPUEndTime();
}

// The application events carry their time under their own name.
template <typename View>
void ProcessEvent(const char* name, const T::TelemetryEvent& event, Json::Value& o) {
  // One template serves the three application events because each needs only its time and process
  // ID from its view.
  const View e(event);
  o[name] = e.Time();
  // The key is spelled ProcessID here, unlike the ProcessId key LostFrame writes, so changing
  // either changes the file's format.
  o["ProcessID"] = Unsigned(e.ProcessId());
}

void AppCompositorFocus(const T::TelemetryEvent& event, Json::Value& o) {
  ProcessEvent<T::AppCompositorFocusEvent>("AppCompositorFocus", event, o);
}

void AppConnect(const T::TelemetryEvent& event, Json::Value& o) {
  ProcessEvent<T::AppConnectEvent>("AppConnect", event, o);
}

void AppDisconnect(const T::TelemetryEvent& event, Json::Value& o) {
  ProcessEvent<T::AppDisconnectEvent>("AppDisconnect", event, o);
}

void LatencyTiming(const T::TelemetryEvent& event, Json::Value& o) {
  const T::LatencyTimingEvent e(event);
  o["LatencyTiming"] = e.Time();
  o["LatencyRenderCpuBegin"] = e.LatencyRenderCpuBegin();
  o["LatencyRenderCpuEnd"] = e.LatencyRenderCpuEnd();
  o["LatencyRenderIMU"] = e.LatencyRenderIMU();
  o["LatencyTimewarpCpu"] = e.LatencyTimewarpCpu();
  o["LatencyTimewarpLatched"] = e.LatencyTimewarpLatched();
  o["LatencyTimewarpGpuEnd"] = e.LatencyTimewarpGpuEnd();
  o["LatencyPostPresent"] = e.LatencyPostPresent();
  o["ErrorRender"] = e.ErrorRender();
  o["ErrorTimewarp"] = e.ErrorTimewarp();
}

void EndFrameAppTiming(const T::TelemetryEvent& event, Json::Value& o) {
  const T::EndFrameAppTimingEvent e(event);
  o["EndFrameAppTiming"] = e.Time();
  o["AppFrameIndex"] = Unsigned(e.AppFrameIndex());
  o["AppRenderIMUTime"] = e.AppRenderIMUTime();
  o["AppVisibleMidpointTime"] = e.AppVisibleMidpointTime();
  o["AppGpuRenderDuration"] = e.AppGpuRenderDuration();
  o["AppBeginRenderingTime"] = e.AppBeginRenderingTime();
  o["AppEndRenderingTime"] = e.AppEndRenderingTime();
  o["QueueAheadSeconds"] = e.QueueAheadSeconds();
  // RenderCount is stored as a signed JSON integer, not through Unsigned.
  o["RenderCount"] = Json::Value(Json::Int(e.RenderCount()));
}

void BeginCompositorFrame(const T::TelemetryEvent& event, Json::Value& o) {
  const T::BeginCompositorFrameEvent e(event);
  o["Name"] = "BeginCompositorFrame";
  o["Time"] = e.Time();
  o["Atw"] = e.Atw();
  o["CompositorFrameIndex"] = Unsigned(e.CompositorFrameIndex());
}

void EndCompositorFrame(const T::TelemetryEvent& event, Json::Value& o) {
  const T::EndCompositorFrameEvent e(event);
  o["Name"] = "EndCompositorFrame";
  o["Time"] = e.Time();
  o["VSyncTime"] = e.VSyncTime();
  o["TwGpuEndTime"] = e.TwGpuEndTime();
  o["DistortionGpuDuration"] = e.DistortionGpuDuration();
}

void LostFrame(const T::TelemetryEvent& event, Json::Value& o) {
  const T::LostFrameEvent e(event);
  o["LostFrame"] = e.Time();
  // This is the same flag that CaptureStatistics uses to decide whether the loss counts against
  // the compositor or the application.
  o["Compositor"] = e.Compositor();
  o["ProcessId"] = Unsigned(e.ProcessId());
}

void AtwFrameStats(const T::TelemetryEvent& event, Json::Value& o) {
  const T::AtwFrameStatsEvent e(event);
  o["Name"] = "AtwFrameStats";
  o["Time"] = e.Time();
  o["DesiredVSyncSec"] = e.DesiredVSyncSec();
  o["DesiredCpuCompositionBeginSec"] = e.DesiredCpuCompositionBeginSec();
  o["ActualCpuCompositionBeginSec"] = e.ActualCpuCompositionBeginSec();
  o["ActualCpuCompositionEndSec"] = e.ActualCpuCompositionEndSec();
  o["ActualGpuEndTimeSec"] = e.ActualGpuEndTimeSec();
  o["ActualCpuPresentStartSec"] = e.ActualCpuPresentStartSec();
  o["ActualCpuPresentEndSec"] = e.ActualCpuPresentEndSec();
}

void ClientConnectInfo(const T::TelemetryEvent& event, Json::Value& o) {
  const T::ClientConnectInfoEvent e(event);
  o["ClientConnectInfo"] = e.Time();
  o["CompilerVersion"] = Unsigned(e.CompilerVersion());
  // The debugger flag is stored as the view returns it, with no conversion.
  o["RunningUnderDebugger"] = e.RunningUnderDebugger();
}

// The types a capture writes, each with the builder of its object.
struct CapturedType {
  // The type a record is checked against with TelemetryEvent::Is.
  EventType type;
  // A builder fills the given object from the record's typed view.
  void (*build)(const T::TelemetryEvent& event, Json::Value& object);
};

// The entries are checked in order and the first match wins. A type missing from this table is
// never written to the file.
constexpr CapturedType kCapturedTypes[] = {
    {EventType::VSync, VSync},
    {EventType::AppCompositorFocus, AppCompositorFocus},
    {EventType::AppConnect, AppConnect},
    {EventType::AppDisconnect, AppDisconnect},
    {EventType::LatencyTiming, LatencyTiming},
    {EventType::EndFrameAppTiming, EndFrameAppTiming},
    {EventType::BeginCompositorFrame, BeginCompositorFrame},
    {EventType::EndCompositorFrame, EndCompositorFrame},
    {EventType::LostFrame, LostFrame},
    {EventType::AtwFrameStats, AtwFrameStats},
    {EventType::ClientConnectInfo, ClientConnectInfo},
};

}  // namespace

bool CaptureEventJson(const VLM::Telemetry::TelemetryEvent& event, Json::Value& object) {
  for (const CapturedType& captured : kCapturedTypes) {
    if (event.Is(captured.type)) {
      // The object is reset only after a match, so a record of another type leaves the caller's
      // value as it was.
      object = Json::Value(Json::objectValue);
      captured.build(event, object);
      return true;
    }
  }
  // The caller can skip the record here, since nothing was built for it.
  return false;
}

}  // namespace Knobshell
