/*
 * Turns a telemetry record into the capture's JSON object. Each captured event type has a builder
 * that reads the record through its typed view and adds named members to a CaptureObject, and a
 * table pairs each type with its builder. Build walks that table and runs the first builder whose
 * type the record is, returning false when none matches. Both public entry points build into a
 * fresh object first, so a record that is left out does not change the caller's object or text.
 */
#include "telemetry/capture/capture_event_json.h"

#include "telemetry/event_payloads.h"

namespace VLM::Telemetry {

namespace {

// Each builder below names an event's members. Unsigned fields are written as unsigned integers,
// the rest of the numbers as reals.
void VSync(const TelemetryEvent& event, CaptureObject& o) {
  // Events that carry a plain Time member also carry a Name text member. Events logged under their
  // own name, such as LatencyTiming or AppConnect, have no Name.
  const VSyncEvent e(event);
  o.Text("Name", "VSync");
  o.Real("Time", e.Time());
  o.Real("VSyncTime", e.VSyncTime());
  // CaptureObject sorts the members by key, so the order of these calls does not change the
  // output.
  o.Unsigned("FrameIndex", e.FrameIndex());
  o.Real("TimewarpGPUEndTime", e.TimewarpGPUEndTime());
}

// The application events carry their time under their own name.
template <typename View>
void ProcessEvent(const char* name, const TelemetryEvent& event, CaptureObject& o) {
  // View is the typed event class that goes with the name given. Each of these three events writes
  // only its time and its process id.
  const View e(event);
  o.Real(name, e.Time());
  // These three events use the key ProcessID, while LostFrame uses ProcessId; each spelling is
  // written exactly as given.
  o.Unsigned("ProcessID", e.ProcessId());
}

void AppCompositorFocus(const TelemetryEvent& event, CaptureObject& o) {
  ProcessEvent<AppCompositorFocusEvent>("AppCompositorFocus", event, o);
}

void AppConnect(const TelemetryEvent& event, CaptureObject& o) {
  ProcessEvent<AppConnectEvent>("AppConnect", event, o);
}

void AppDisconnect(const TelemetryEvent& event, CaptureObject& o) {
  ProcessEvent<AppDisconnectEvent>("AppDisconnect", event, o);
}

void LatencyTiming(const TelemetryEvent& event, CaptureObject& o) {
  const LatencyTimingEvent e(event);
  // All ten members are reals, and the first one holds the event time under the event's own name.
  o.Real("LatencyTiming", e.Time());
  o.Real("LatencyRenderCpuBegin", e.LatencyRenderCpuBegin());
  o.Real("LatencyRenderCpuEnd", e.LatencyRenderCpuEnd());
  o.Real("LatencyRenderIMU", e.LatencyRenderIMU());
  o.Real("LatencyTimewarpCpu", e.LatencyTimewarpCpu());
  o.Real("LatencyTimewarpLatched", e.LatencyTimewarpLatched());
  o.Real("LatencyTimewarpGpuEnd", e.LatencyTimewarpGpuEnd());
  o.Real("LatencyPostPresent", e.LatencyPostPresent());
  o.Real("ErrorRender", e.ErrorRender());
  o.Real("ErrorTimewarp", e.ErrorTimewarp());
}

void EndFrameAppTiming(const TelemetryEvent& event, CaptureObject& o) {
  const EndFrameAppTimingEvent e(event);
  o.Real("EndFrameAppTiming", e.Time());
  o.Unsigned("AppFrameIndex", e.AppFrameIndex());
  o.Real("AppRenderIMUTime", e.AppRenderIMUTime());
  o.Real("AppVisibleMidpointTime", e.AppVisibleMidpointTime());
  o.Real("AppGpuRenderDuration", e.AppGpuRenderDuration());
  o.Real("AppBeginRenderingTime", e.AppBeginRenderingTime());
  o.Real("AppEndRenderingTime", e.AppEndRenderingTime());
  o.Real("QueueAheadSeconds", e.QueueAheadSeconds());
  // RenderCount is the only signed member. Signed widens it to 64 bits, so a negative count is
  // written with its sign.
  o.Signed("RenderCount", e.RenderCount());
}

void BeginCompositorFrame(const TelemetryEvent& event, CaptureObject& o) {
  const BeginCompositorFrameEvent e(event);
  o.Text("Name", "BeginCompositorFrame");
  o.Real("Time", e.Time());
  // Written as the JSON literal true or false.
  o.Bool("Atw", e.Atw());
  o.Unsigned("CompositorFrameIndex", e.CompositorFrameIndex());
}

void EndCompositorFrame(const TelemetryEvent& event, CaptureObject& o) {
  const EndCompositorFrameEvent e(event);
  o.Text("Name", "EndCompositorFrame");
  o.Real("Time", e.Time());
  o.Real("VSyncTime", e.VSyncTime());
  o.Real("TwGpuEndTime", e.TwGpuEndTime());
  o.Real("DistortionGpuDuration", e.DistortionGpuDuration());
}

void LostFrame(const TelemetryEvent& event, CaptureObject& o) {
  const LostFrameEvent e(event);
  o.Real("LostFrame", e.Time());
  o.Bool("Compositor", e.Compositor());
  o.Unsigned("ProcessId", e.ProcessId());
}

void AtwFrameStats(const TelemetryEvent& event, CaptureObject& o) {
  const AtwFrameStatsEvent e(event);
  o.Text("Name", "AtwFrameStats");
  o.Real("Time", e.Time());
  o.Real("DesiredVSyncSec", e.DesiredVSyncSec());
  o.Real("DesiredCpuCompositionBeginSec", e.DesiredCpuCompositionBeginSec());
  o.Real("ActualCpuCompositionBeginSec", e.ActualCpuCompositionBeginSec());
  o.Real("ActualCpuCompositionEndSec", e.ActualCpuCompositionEndSec());
  o.Real("ActualGpuEndTimeSec", e.ActualGpuEndTimeSec());
  o.Real("ActualCpuPresentStartSec", e.ActualCpuPresentStartSec());
  o.Real("ActualCpuPresentEndSec", e.ActualCpuPresentEndSec());
}

void ClientConnectInfo(const TelemetryEvent& event, CaptureObject& o) {
  const ClientConnectInfoEvent e(event);
  o.Real("ClientConnectInfo", e.Time());
  o.Unsigned("CompilerVersion", e.CompilerVersion());
  o.Bool("RunningUnderDebugger", e.RunningUnderDebugger());
}

// The types a capture writes, each with the builder of its object.
struct CapturedType {
  // The event type that selects this entry.
  EventType type;
  // Adds the members of the event's object.
  void (*build)(const TelemetryEvent& event, CaptureObject& members);
};

// Build scans these entries in order and uses the first whose type matches. A newly captured type
// needs both a builder and an entry here.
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

// The scan is linear over the eleven entries, and no member is written when the record matches
// none of them.
bool Build(const TelemetryEvent& event, CaptureObject& members) {
  for (const CapturedType& captured : kCapturedTypes) {
    if (event.Is(captured.type)) {
      captured.build(event, members);
      return true;
    }
  }
  return false;
}

}  // namespace

bool CaptureEventObject(const TelemetryEvent& event, CaptureObject& object) {
  // The members are built into a local object, so object stays as it was on false. On success the
  // whole object is copied over, replacing any members it had.
  CaptureObject built;
  if (!Build(event, built)) {
    return false;
  }
  object = built;
  return true;
}

bool AppendCaptureEventText(const TelemetryEvent& event, int depth, std::string& out) {
  // Write only appends, and nothing is appended when Build fails, so out stays as it was on false.
  CaptureObject members;
  if (!Build(event, members)) {
    return false;
  }
  members.Write(depth, out);
  return true;
}

}  // namespace VLM::Telemetry
