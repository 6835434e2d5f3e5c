// The event thread: turns the runtime's realtime events into the record's facts (event_facts.h)
// through the event rules, one row of a table per event type.

#include <algorithm>
#include <climits>
#include <cmath>

#include "certifier/ci/per_test_captures.h"
#include "certifier/console/output.h"
#include "certifier/validator/validator.h"
#include "libvlm/include/VLM_CAPI.h"
#include "platform/safe_text.h"
#include "telemetry/event_payloads.h"
#include "telemetry/event_records.h"

namespace TrcValidator {

using namespace VLM::Telemetry;

namespace {

constexpr float kChangeThreshold = 0.0001f;

// The properties an application may read or write; everything else is reported.
constexpr const char* kAllowedProperties[] = {
    "User", "Name", "Gender", "PlayerHeight", "EyeHeight", "NeckEyeDistance", "EyeToNoseDist", "PerfHudMode",
    "LayerHudMode", "LayerHudCurrentLayer", "LayerHudShowAll", "DebugHudStereoMode",
    "DebugHudStereoGuideInfoEnable", "DebugHudStereoGuideSize2f", "DebugHudStereoGuidePosition3f",
    "DebugHudStereoGuideYawPitchRoll3f", "DebugHudStereoGuideColor4f"};

// Reading "IPD" is allowed to applications built against SDKs before 1.3 (10103).
constexpr int32_t kIpdProhibitedFromVersion = 10103;

bool Differs(float a, float b) { return std::fabs(a - b) > kChangeThreshold; }

// product.major.minor as one number (1.13 of product 1: 10113). The parts come from the
// application, so any int32 may arrive: computed in 64 bits and clamped to 0..INT32_MAX, which
// keeps -1 ("not received") out of reach and orders every nonsense version below or above the real
// ones.
int32_t SdkVersionNumber(int32_t product, int32_t major, int32_t minor) {
  const int64_t value = (static_cast<int64_t>(product) * 100 + major) * 100 + minor;
  return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX));
}

}  // namespace

void Validator::RefreshExitCode() {
  uint32_t code = 0;
  switch (app.ReadClientExitCode(code)) {
    case ApplicationUnderTest::ExitCodeRead::kNoOwner:
      return;
    case ApplicationUnderTest::ExitCodeRead::kRead:
      facts.exitCode = code;
      return;
    case ApplicationUnderTest::ExitCodeRead::kFailed:
      ReportSystemError("INTERNAL ERROR: GetExitCodeProcess failure.", errno);
      return;
  }
}

void Validator::EventThreadMain() {
  while (!stopEvents.load()) {
    RefreshExitCode();
    if (!eventStream) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    eventStream->WaitForEvents();
    {
      // One wake-up of the waits for all that this dispatch delivers, whatever its batches.
      const FactSignal::Batch batch(facts.signal);
      eventStream->Dispatch([this](const TelemetryEvent* const* events, int32_t count) { OnEvents(events, count); });
    }
    if (eventsLostBaseline.load() < 0) NoteLostEventsBaseline();
  }
}

bool Validator::IsSessionEvent(uint64_t pid) const { return pid != 0 && pid == facts.sessionPid.load(); }

bool Validator::IsClientOrLaunchedProcess(uint64_t pid) const {
  if (IsSessionEvent(pid)) return true;
  return app.IsLaunchedProcess(pid);
}

// The event rules: one small handler per event type the record follows, each filtering the
// events of other processes, reading its record through the type's view and updating the facts.
// Types without a rule are ignored. Event thread only.
struct EventRules {
  using Rule = void (*)(Validator& v, const TelemetryEvent& event);

  static void RuntimeError(Validator& v, const TelemetryEvent& event) {
    const RuntimeErrorEvent error(event);
    if (error.ResultCode() == Records::kEventsLostCode) v.facts.eventsLost = true;
    if (error.ResultCode() == vlmError_DisplayLost) {
      ++v.facts.displayLostCount;
      v.facts.displayInterrupted = true;
      if (verbose) WriteLine(Console::Out, "INFO: Display Lost");
    }
    if (error.SkipReport()) return;
    ++v.facts.errorCount;
    if (v.facts.reportErrors) {
      WriteLine(Console::Out, "ERROR: Error Code " + std::to_string(error.ResultCode()) + "\n" +
                                  Platform::TerminalSafeText(error.Message()));
    }
  }

  static void ClientConnectInfo(Validator& v, const TelemetryEvent& event) {
    const ClientConnectInfoEvent info(event);
    if (!v.IsClientOrLaunchedProcess(info.ProcessId())) return;
    v.facts.sdkVersion = SdkVersionNumber(info.RequestedProduct(), info.RequestedMajor(), info.RequestedMinor());
    if (v.facts.reportClientInfo) {
      WriteLine(Console::Out, "INFO: SDK version requested " + std::to_string(info.RequestedMajor()) + "." +
                                  std::to_string(info.RequestedMinor()));
    }
  }

  // The session to watch: the first one whose process renders on top, as the home framework says.
  // Both the framework's round trip and the frequent-events request are made here, on the event
  // thread, in the middle of a dispatch: the records after this one (the session's first frame may
  // be in the same batch) count only for an accepted session, and the runtime sends the session's
  // frequent records only once asked, so neither can wait for the main thread. The dispatch waits
  // for the framework's answer meanwhile; the stream keeps what arrives.
  static void SessionCreated(Validator& v, const TelemetryEvent& event) {
    if (v.facts.sessionPid.load() != 0) return;  // one session is watched at a time
    const uint64_t pid = ProcessIdOf(event);
    // A record that names no process is never a session we could watch, quit or signal.
    if (!Platform::IsProcessId(pid)) return;
    uint64_t topPid = 0;
    if (!v.hubRemote.GetTopAppRenderPid(topPid) || topPid != pid) return;
    // Held from here on, so the close request reaches this process and never a later one with its
    // pid. A process already gone leaves nothing to ask to close.
    v.app.AcceptSessionOwner(pid);

    v.facts.sessionPid = pid;
    if (verbose) WriteLine(Console::Out, "INFO: Session Created");
    if (vlm_SetInt(nullptr, "FrequentTelEventPid", static_cast<int>(pid)) == vlmFalse) {
      WriteLine(Console::Err, "INTERNAL ERROR: Failed to request for frequent events.");
      v.ExitRun(1);
    }
    if (v.facts.sessionCreatedTime.load() == -1.0) v.facts.sessionCreatedTime = event.time;
  }

  static void SessionDestroyed(Validator& v, const TelemetryEvent& event) {
    if (!v.IsSessionEvent(ProcessIdOf(event))) return;
    v.facts.sessionPid = 0;
    if (verbose) WriteLine(Console::Out, "INFO: Session Destroyed");
  }

  static void FrameSubmitted(Validator& v, const TelemetryEvent& event) {
    if (!v.IsSessionEvent(ProcessIdOf(event))) return;
    ++v.facts.framesSubmitted;
    if (v.facts.firstFrameDelay.load() == -1.0) v.facts.firstFrameDelay = event.time - v.facts.sessionCreatedTime.load();
  }

  static void EngineIdentification(Validator& v, const TelemetryEvent& event) {
    const EngineIdentificationEvent engine(event);
    if (!v.IsClientOrLaunchedProcess(engine.ProcessId()) || !v.facts.reportClientInfo) return;
    WriteLine(Console::Out, "INFO: Engine Identification -");
    WriteLine(Console::Out, "\tEngineName: " + Platform::TerminalSafeText(engine.EngineName()) + "\n" +
                                "\tEnginePluginName: " + Platform::TerminalSafeText(engine.EnginePluginName()) + "\n" +
                                "\tEnginePluginVersion: " + Platform::TerminalSafeText(engine.EnginePluginVersion()) +
                                "\n" + "\tEngineVersion: " + Platform::TerminalSafeText(engine.EngineVersion()) + "\n");
  }

  static void DisplayConnectionStatus(Validator& v, const TelemetryEvent& event) {
    const int32_t status = DisplayConnectionStatusEvent(event).Status();
    if (status == DisplayConnectionStatusEvent::kAttachedAndReady) {
      v.facts.displayInterrupted = false;
      WriteLine(Console::Out, "INFO: HDMI cable attached and ready to use.");
    } else if (status == DisplayConnectionStatusEvent::kUnplugged) {
      v.facts.displayInterrupted = true;
      WriteLine(Console::Out, "INFO: HDMI cable unplugged recorded.");
    }
  }

  static void SessionStatusReturned(Validator& v, const TelemetryEvent& event) {
    const SessionStatusReturnedEvent status(event);
    if (!v.IsSessionEvent(status.ProcessId())) return;
    v.facts.sessionStatus.visible = status.IsVisible();
    v.facts.sessionStatus.hmdPresent = status.HmdPresent();
    v.facts.sessionStatus.hmdMounted = status.HmdMounted();
    v.facts.sessionStatus.displayLost = status.DisplayLost();
    v.facts.sessionStatus.shouldQuit = status.ShouldQuit();
    v.facts.sessionStatus.shouldRecenter = status.ShouldRecenter();
  }

  static void RecenterFlagCleared(Validator& v, const TelemetryEvent& event) {
    if (!v.IsSessionEvent(ProcessIdOf(event))) return;
    v.facts.recenterPending = false;
    if (verbose) WriteLine(Console::Out, "INFO: Got ClearShouldRecenterFlag request");
  }

  static void RenderDescriptionQueried(Validator& v, const TelemetryEvent& event) {
    const RenderDescriptionQueriedEvent query(event);
    const int32_t eye = query.Eye();
    // Only the two eyes exist; any other index is a faulty record and is ignored.
    if (!v.IsSessionEvent(query.ProcessId()) || (eye != 0 && eye != 1)) return;
    v.facts.renderDescCalls.Add(eye);
    const float offset[3] = {query.EyeOffsetX(), query.EyeOffsetY(), query.EyeOffsetZ()};
    float* stored = v.facts.eyeOffsets[eye];
    if (Differs(offset[0], stored[0]) || Differs(offset[1], stored[1]) || Differs(offset[2], stored[2])) {
      v.facts.iadChanges.NoteEyeOffsetChanged();
      stored[0] = offset[0];
      stored[1] = offset[1];
      stored[2] = offset[2];
    }
  }

  static void SwapChainCommitted(Validator& v, const TelemetryEvent& event) {
    if (!v.IsSessionEvent(ProcessIdOf(event))) return;
    v.facts.commits.Add(v.facts.sessionStatus.visible ? 0 : 1);
  }

  static void LayerRenderPose(Validator& v, const TelemetryEvent& event) {
    const LayerRenderPoseEvent pose(event);
    if (!v.IsSessionEvent(pose.ProcessId())) return;
    const float value = pose.PoseValue();
    // Counts only once an eye offset has changed.
    if (Differs(value, v.facts.lastLayerPoseValue)) v.facts.iadChanges.NoteRenderPoseChanged();
    v.facts.lastLayerPoseValue = value;
  }

  static void SubmittedLayers(Validator& v, const TelemetryEvent& event) {
    const SubmittedLayersEvent layers(event);
    if (!v.IsSessionEvent(layers.ProcessId()) || v.facts.firstLayersChecked) return;
    // A count beyond what the record holds is read only as far as the record goes.
    for (int32_t layer = 0; layer < layers.StoredLayerCount(); ++layer) {
      if (layers.LayerFlags(layer) != SubmittedLayersEvent::kHeadLocked) v.facts.nonHeadLockedLayerSeen = true;
    }
    v.facts.firstLayersChecked = true;
  }

  static void PropertyAccess(Validator& v, const TelemetryEvent& event) {
    const PropertyAccessEvent access(event);
    if (!v.IsSessionEvent(access.ProcessId())) return;
    const std::string name(access.PropertyName());
    for (const char* allowed : kAllowedProperties) {
      if (name == allowed) return;
    }
    if (name == "IPD") {
      const int32_t version = v.facts.sdkVersion.load();
      if (version == -1) {
        WriteLine(Console::Out,
                  "Cannot determine if using the property IPD is allowed. Information about SDK version requested "
                  "by the client was not received");
      } else if (version < kIpdProhibitedFromVersion) {
        return;
      }
    }
    v.facts.NoteProhibitedProperty(name);
  }

  struct Entry {
    EventType type;
    Rule rule;
  };
  static constexpr Entry kTable[] = {
      {EventType::RuntimeError, &RuntimeError},
      {EventType::ClientConnectInfo, &ClientConnectInfo},
      {EventType::SessionCreated, &SessionCreated},
      {EventType::SessionDestroyed, &SessionDestroyed},
      {EventType::FrameSubmitted, &FrameSubmitted},
      {EventType::EngineIdentification, &EngineIdentification},
      {EventType::DisplayConnectionStatus, &DisplayConnectionStatus},
      {EventType::SessionStatusReturned, &SessionStatusReturned},
      {EventType::RecenterFlagCleared, &RecenterFlagCleared},
      {EventType::RenderDescriptionQueried, &RenderDescriptionQueried},
      {EventType::SwapChainCommitted, &SwapChainCommitted},
      {EventType::LayerRenderPose, &LayerRenderPose},
      {EventType::SubmittedLayers, &SubmittedLayers},
      {EventType::PropertyAccess, &PropertyAccess},
  };

  static Rule For(EventType type) {
    for (const Entry& entry : kTable) {
      if (entry.type == type) return entry.rule;
    }
    return nullptr;
  }
};

void Validator::OnEvents(const TelemetryEvent* const* events, int32_t count) {
  FeedTestCapture(events, count);  // a copy for the test's capture, written off this thread
  for (int32_t i = 0; i < count; ++i) {
    if (const EventRules::Rule rule = EventRules::For(events[i]->Type()); rule != nullptr) rule(*this, *events[i]);
  }
}

}  // namespace TrcValidator
