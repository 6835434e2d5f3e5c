// The event thread: turns the runtime's realtime events into the facts of the Validator record.

#include <algorithm>
#include <climits>
#include <cmath>

#include "certifier/output.h"
#include "certifier/validator.h"
#include "libvlm/include/VLM_CAPI.h"
#include "telemetry/event_payloads.h"

namespace TrcValidator {

using namespace VLM::Telemetry;

namespace {

// A difference of at most this size counts as no change when eye offsets and layer pose values are
// compared.
constexpr float kChangeThreshold = 0.0001f;
// These are runtime result codes matched against RuntimeErrorEvent::ResultCode. The first sets
// eventsLost; the second counts a display loss.
constexpr int32_t kEventsLostCode = -90011;
constexpr int32_t kDisplayLostCode = -6000;

// The properties an application may read or write; everything else is reported.
constexpr const char* kAllowedProperties[] = {
    "User", "Name", "Gender", "PlayerHeight", "EyeHeight", "NeckEyeDistance", "EyeToNoseDist", "PerfHudMode",
    "LayerHudMode", "LayerHudCurrentLayer", "LayerHudShowAll", "DebugHudStereoMode",
    "DebugHudStereoGuideInfoEnable", "DebugHudStereoGuideSize2f", "DebugHudStereoGuidePosition3f",
    "DebugHudStereoGuideYawPitchRoll3f", "DebugHudStereoGuideColor4f"};

// Reading "IPD" is allowed to applications built against SDKs before 1.3 (10103).
constexpr int32_t kIpdProhibitedFromVersion = 10103;

// The difference must be strictly above the threshold. For example, 0.5 against 0.50005 differs by
// 0.00005 and is not a change.
bool Differs(float a, float b) { return std::fabs(a - b) > kChangeThreshold; }

// product.major.minor as one number (1.13 of product 1: 10113). The parts come from the
// application, so any int32 may arrive: computed in 64 bits and clamped to 0..INT32_MAX, which
// keeps -1 ("not received") out of reach and orders every nonsense version below or above the real
// ones.
int32_t SdkVersionNumber(int32_t product, int32_t major, int32_t minor) {
  // As an example, product 0, major -5, minor 0 gives -500, which is clamped to 0. Product
  // INT32_MAX overflows int32 after multiplying but not int64, and clamps to INT32_MAX.
  const int64_t value = (static_cast<int64_t>(product) * 100 + major) * 100 + minor;
  return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX));
}

}  // namespace

// Under clientProcessLock_, copies the client process's exit code into exitCode. An invalid handle
// leaves exitCode as it was, and a failed read is reported with the errno of that moment.
void Validator::RefreshExitCode() {
  std::lock_guard<std::mutex> lock(clientProcessLock_);
  if (!clientProcess_.Valid()) return;
  uint32_t code = 0;
  if (clientProcess_.ExitCode(code)) {
    exitCode = code;
    return;
  }
  ReportSystemError("INTERNAL ERROR: GetExitCodeProcess failure.", errno);
}

void Validator::EventThreadMain() {
  // The exit code is refreshed on every pass, even while no eventStream exists; in that case the
  // stream is polled every 100 ms. stopEvents is checked only between passes, so a stop takes
  // effect only after WaitForEvents returns.
  while (!stopEvents.load()) {
    RefreshExitCode();
    if (!eventStream) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    eventStream->WaitForEvents();
    eventStream->Dispatch([this](const TelemetryEvent* const* events, int32_t count) {
      // A FactSignal::Batch over facts spans each dispatched group, from before OnEvents until
      // after it returns.
      const FactSignal::Batch batch(facts);
      OnEvents(events, count);
    });
    // NoteLostEventsBaseline is called after each dispatch for as long as the baseline stays
    // negative.
    if (eventsLostBaseline.load() < 0) NoteLostEventsBaseline();
  }
}

// A pid of 0 never matches, so while no session is watched (sessionPid 0) every session-scoped
// event is dropped.
bool Validator::IsSessionEvent(uint64_t pid) const { return pid != 0 && pid == sessionPid.load(); }

// The launched process's pid is also accepted, so connect info and engine identification are taken
// even before a session exists.
bool Validator::IsClientOrLaunchedProcess(uint64_t pid) const {
  if (IsSessionEvent(pid)) return true;
  return processInfo.Valid() && pid == static_cast<uint64_t>(processInfo.Pid());
}

// RuntimeError and DisplayConnectionStatus are handled whatever process they come from. The
// session-scoped types are dropped unless their pid is the watched session's. Unknown types are
// ignored.
void Validator::OnEvents(const TelemetryEvent* const* events, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const TelemetryEvent& event = *events[i];
    switch (event.Type()) {
      case EventType::RuntimeError: {
        const RuntimeErrorEvent error(event);
        // The two codes are checked independently of the counting below. An error with either code
        // still adds to errorCount unless SkipReport is set.
        if (error.ResultCode() == kEventsLostCode) eventsLost = true;
        if (error.ResultCode() == kDisplayLostCode) {
          ++displayLostCount;
          displayInterrupted = true;
          if (verbose) WriteLine(Console::Out, "INFO: Display Lost");
        }
        if (!error.SkipReport()) {
          ++errorCount;
          if (reportErrors) {
            WriteLine(Console::Out,
                      "ERROR: Error Code " + std::to_string(error.ResultCode()) + "\n" + std::string(error.Message()));
          }
        }
        break;
      }
      case EventType::ClientConnectInfo: {
        const ClientConnectInfoEvent info(event);
        if (!IsClientOrLaunchedProcess(info.ProcessId())) break;
        // Every connect info from the client or the launched process overwrites sdkVersion, so the
        // last one received wins.
        sdkVersion = SdkVersionNumber(info.RequestedProduct(), info.RequestedMajor(), info.RequestedMinor());
        if (reportClientInfo) {
          WriteLine(Console::Out, "INFO: SDK version requested " + std::to_string(info.RequestedMajor()) + "." +
                                      std::to_string(info.RequestedMinor()));
        }
        break;
      }
      case EventType::SessionCreated:
        HandleSessionCreated(event);
        break;
      case EventType::SessionDestroyed:
        if (!IsSessionEvent(ProcessIdOf(event))) break;
        sessionPid = 0;
        if (verbose) WriteLine(Console::Out, "INFO: Session Destroyed");
        break;
      case EventType::FrameSubmitted:
        if (!IsSessionEvent(ProcessIdOf(event))) break;
        ++framesSubmitted;
        // firstFrameDelay is set only once, by the first frame of the watched session, as the time
        // since sessionCreatedTime; -1.0 means not yet set.
        if (firstFrameDelay.load() == -1.0) firstFrameDelay = event.time - sessionCreatedTime.load();
        break;
      case EventType::EngineIdentification: {
        const EngineIdentificationEvent engine(event);
        if (!IsClientOrLaunchedProcess(engine.ProcessId()) || !reportClientInfo) break;
        WriteLine(Console::Out, "INFO: Engine Identification -");
        WriteLine(Console::Out, "\tEngineName: " + std::string(engine.EngineName()) + "\n" +
                                    "\tEnginePluginName: " + std::string(engine.EnginePluginName()) + "\n" +
                                    "\tEnginePluginVersion: " + std::string(engine.EnginePluginVersion()) + "\n" +
                                    "\tEngineVersion: " + std::string(engine.EngineVersion()) + "\n");
        break;
      }
      case EventType::DisplayConnectionStatus: {
        const int32_t status = DisplayConnectionStatusEvent(event).Status();
        // Statuses other than these two leave displayInterrupted unchanged.
        if (status == DisplayConnectionStatusEvent::kAttachedAndReady) {
          displayInterrupted = false;
          WriteLine(Console::Out, "INFO: HDMI cable attached and ready to use.");
        } else if (status == DisplayConnectionStatusEvent::kUnplugged) {
          displayInterrupted = true;
          WriteLine(Console::Out, "INFO: HDMI cable unplugged recorded.");
        }
        break;
      }
      case EventType::SessionStatusReturned: {
        const SessionStatusReturnedEvent status(event);
        if (!IsSessionEvent(status.ProcessId())) break;
        // Each field is overwritten by the latest status, and commits below reads visible from it.
        sessionStatus.visible = status.IsVisible();
        sessionStatus.hmdPresent = status.HmdPresent();
        sessionStatus.hmdMounted = status.HmdMounted();
        sessionStatus.displayLost = status.DisplayLost();
        sessionStatus.shouldQuit = status.ShouldQuit();
        sessionStatus.shouldRecenter = status.ShouldRecenter();
        break;
      }
      case EventType::RecenterFlagCleared:
        if (!IsSessionEvent(ProcessIdOf(event))) break;
        recenterPending = false;
        if (verbose) WriteLine(Console::Out, "INFO: Got ClearShouldRecenterFlag request");
        break;
      case EventType::RenderDescriptionQueried: {
        const RenderDescriptionQueriedEvent query(event);
        const int32_t eye = query.Eye();
        // Only the two eyes exist; any other index is a faulty record and is ignored.
        if (!IsSessionEvent(query.ProcessId()) || (eye != 0 && eye != 1)) break;
        renderDescCalls.Add(eye);
        const float offset[3] = {query.EyeOffsetX(), query.EyeOffsetY(), query.EyeOffsetZ()};
        float* stored = eyeOffsets[eye];
        // A change beyond the threshold on any axis notes one change and stores all three
        // components. A change below it on every axis stores nothing, so small changes keep being
        // compared against the old value.
        if (Differs(offset[0], stored[0]) || Differs(offset[1], stored[1]) || Differs(offset[2], stored[2])) {
          iadChanges.NoteEyeOffsetChanged();
          stored[0] = offset[0];
          stored[1] = offset[1];
          stored[2] = offset[2];
        }
        break;
      }
      case EventType::SwapChainCommitted:
        if (!IsSessionEvent(ProcessIdOf(event))) break;
        // A commit is recorded as 0 when the latest status said visible, 1 otherwise. Before any
        // status arrives, it takes whatever visible was initialised to.
        commits.Add(sessionStatus.visible ? 0 : 1);
        break;
      case EventType::LayerRenderPose: {
        const LayerRenderPoseEvent pose(event);
        if (!IsSessionEvent(pose.ProcessId())) break;
        const float value = pose.PoseValue();
        // Counts only once an eye offset has changed.
        if (Differs(value, lastLayerPoseValue)) iadChanges.NoteRenderPoseChanged();
        // The baseline moves on every event, so a slow drift never counts. For example, 0.0,
        // 0.00008 and 0.00016 each differ from the previous value by 0.00008, so no change is
        // noted.
        lastLayerPoseValue = value;
        break;
      }
      case EventType::SubmittedLayers: {
        const SubmittedLayersEvent layers(event);
        // Only the first SubmittedLayers event of a watched session is examined. Any layer whose
        // flags are not exactly kHeadLocked sets nonHeadLockedLayerSeen. Nothing in this file
        // clears firstLayersChecked.
        if (!IsSessionEvent(layers.ProcessId()) || firstLayersChecked) break;
        // A count beyond what the record holds is read only as far as the record goes.
        for (int32_t layer = 0; layer < layers.StoredLayerCount(); ++layer) {
          if (layers.LayerFlags(layer) != SubmittedLayersEvent::kHeadLocked) nonHeadLockedLayerSeen = true;
        }
        firstLayersChecked = true;
        break;
      }
      case EventType::PropertyAccess: {
        const PropertyAccessEvent access(event);
        if (!IsSessionEvent(access.ProcessId())) break;
        HandlePropertyAccess(std::string(access.PropertyName()));
        break;
      }
      default:
        break;
    }
  }
}

void Validator::HandleSessionCreated(const TelemetryEvent& event) {
  // A SessionCreated that arrives while a session is watched is ignored until SessionDestroyed
  // sets sessionPid back to 0.
  if (sessionPid.load() != 0) return;  // one session is watched at a time
  const uint64_t pid = ProcessIdOf(event);
  // A record that names no process is never a session we could watch, quit or signal.
  if (!Platform::IsProcessId(pid)) return;
  uint64_t topPid = 0;
  // Only the process the hub reports as the top rendering app is watched. A failed query, or a
  // different pid, drops the event.
  if (!hubRemote.GetTopAppRenderPid(topPid) || topPid != pid) return;
  {
    // Held from here on, so the close request reaches this process and never a later one with its
    // pid. A process already gone leaves the watch empty: there is nothing left to ask to close.
    Platform::ProcessWatch owner = Platform::ProcessWatch::Open(static_cast<pid_t>(pid));
    std::lock_guard<std::mutex> lock(clientProcessLock_);
    sessionOwner_ = std::move(owner);
  }

  // sessionPid is published only after sessionOwner_ is stored, so the owner is already in place
  // once session events start to match.
  sessionPid = pid;
  if (verbose) WriteLine(Console::Out, "INFO: Session Created");
  // Asks the runtime for frequent events from this pid. Failure ends the run through ExitRun(1).
  if (vlm_SetInt(nullptr, "FrequentTelEventPid", static_cast<int>(pid)) == vlmFalse) {
    WriteLine(Console::Err, "INTERNAL ERROR: Failed to request for frequent events.");
    ExitRun(1);
  }
  // Only the first watched session's creation time is kept; later sessions do not move it.
  if (sessionCreatedTime.load() == -1.0) sessionCreatedTime = event.time;
}

// Allowed names are ignored. Any other name is stored once in prohibitedProperties_, in first-seen
// order, under prohibitedLock_.
void Validator::HandlePropertyAccess(const std::string& name) {
  for (const char* allowed : kAllowedProperties) {
    if (name == allowed) return;
  }
  if (name == "IPD") {
    const int32_t version = sdkVersion.load();
    // -1 means no connect info was received. A notice is printed and "IPD" is still recorded
    // below. A known version of 10103 or above also records it.
    if (version == -1) {
      WriteLine(Console::Out,
                "Cannot determine if using the property IPD is allowed. Information about SDK version requested by "
                "the client was not received");
    } else if (version < kIpdProhibitedFromVersion) {
      return;
    }
  }
  std::lock_guard<std::mutex> lock(prohibitedLock_);
  for (const std::string& seen : prohibitedProperties_) {
    if (seen == name) return;
  }
  prohibitedProperties_.push_back(name);
}

}  // namespace TrcValidator
