// The runtime model's properties, home framework, display and compositor.

#include <algorithm>
#include <array>
#include <cmath>

#include "libvlm/include/VLM_CAPI.h"
#include "telemetry/event_records.h"
#include "sim/service/runtime_model.h"
#include "telemetry/event_payloads.h"

namespace Sim {

using VLM::Telemetry::DisplayConnectionStatusEvent;

// With sessionId 0, only a connection is needed and no access is recorded. With a nonzero id, the
// session must be valid and a PropertyAccess record is emitted. A property that is not found still
// returns success.
CallResult RuntimeModel::GetProperty(const Caller& caller, int64_t sessionId, std::string_view name,
                                     Protocol::PropertyKind kind, PropertyValue& value, bool& found) {
  std::lock_guard<std::mutex> lock(lock_);
  CallResult failure;
  if (Connected(caller, failure) == nullptr) return failure;
  if (sessionId != 0) {
    if (SessionOf(caller, sessionId, failure) == nullptr) return failure;
    Emit(Records::PropertyAccess(caller.pid, name, Now()));
  }
  // An absent property, or one of another kind, reads as the caller's default.
  found = properties_.Get(name, kind, value) == PropertyStore::Status::Ok;
  return {};
}

// The connection and session rules match GetProperty. Refused names are compared in full and
// exactly, before the store is touched.
CallResult RuntimeModel::SetProperty(const Caller& caller, int64_t sessionId, std::string_view name,
                                     const PropertyValue& value) {
  std::lock_guard<std::mutex> lock(lock_);
  CallResult failure;
  if (Connected(caller, failure) == nullptr) return failure;
  if (sessionId != 0) {
    if (SessionOf(caller, sessionId, failure) == nullptr) return failure;
    Emit(Records::PropertyAccess(caller.pid, name, Now()));
  }
  // Only the quoted name in messages is cut to kMaxPropertyName characters; the lookups use the
  // full name.
  const std::string quoted = "Property \"" + std::string(name.substr(0, Protocol::kMaxPropertyName)) + "\"";
  if (std::find(options_.refusedProperties.begin(), options_.refusedProperties.end(), name) !=
      options_.refusedProperties.end()) {
    return Fail(caller.pid, vlmError_InvalidParameter, quoted + " cannot be set on this runtime");
  }
  switch (properties_.Set(name, value)) {
    case PropertyStore::Status::Ok:
      return {};
    // To name the stored kind, each kind is tried in turn until Get succeeds. That kind and the
    // caller's kind both go into the message.
    case PropertyStore::Status::WrongKind: {
      PropertyValue existing;
      for (auto kind : {Protocol::PropertyKind::Int, Protocol::PropertyKind::Bool, Protocol::PropertyKind::Float,
                        Protocol::PropertyKind::FloatArray, Protocol::PropertyKind::String}) {
        if (properties_.Get(name, kind, existing) == PropertyStore::Status::Ok) break;
      }
      return Fail(caller.pid, vlmError_InvalidParameter,
                  quoted + " is a " + PropertyStore::KindName(existing.kind) + ", not a " +
                      PropertyStore::KindName(value.kind));
    }
    case PropertyStore::Status::Full:
      return Fail(caller.pid, vlmError_InvalidParameter, quoted + " cannot be added: too many properties");
    case PropertyStore::Status::Invalid:
    // Both cases leave the switch and end in the generic message below.
    case PropertyStore::Status::Absent:
      break;
  }
  return Fail(caller.pid, vlmError_InvalidParameter, quoted + ": invalid name or value");
}

HomeFramework::Outcome RuntimeModel::RequestLocation(std::string_view location) {
  std::lock_guard<std::mutex> lock(lock_);
  HomeFramework::Outcome outcome = home_.RequestLocation(location);
  AfterFrameworkChange();
  return outcome;
}

// A nonzero quitPid marks that process's session to quit, which appears as ShouldQuit in its next
// status. A pid with no client or no session is skipped, but AfterFrameworkChange still runs.
HomeFramework::Outcome RuntimeModel::PromptResponse(int64_t response) {
  std::lock_guard<std::mutex> lock(lock_);
  HomeFramework::Outcome outcome = home_.PromptResponse(response);
  if (outcome.quitPid != 0) {
    ClientRecord* client = sessions_.FindByPid(outcome.quitPid);
    if (client != nullptr && client->session) client->session->shouldQuit = true;
  }
  AfterFrameworkChange();
  return outcome;
}

// Unlike the other home_ calls here, this one does not run AfterFrameworkChange.
void RuntimeModel::SetProximity(bool wearing) {
  std::lock_guard<std::mutex> lock(lock_);
  home_.SetProximity(wearing);
}

HomeFramework::Outcome RuntimeModel::RequestRecenter(uint64_t pid) {
  std::lock_guard<std::mutex> lock(lock_);
  ClientRecord* client = sessions_.FindByPid(pid);
  // The failure outcome carries false, a message naming the pid, and 0.
  if (client == nullptr || !client->session) return {false, "no session for pid " + std::to_string(pid), 0};
  client->session->shouldRecenter = true;
  return {};
}

std::string RuntimeModel::Location() const {
  std::lock_guard<std::mutex> lock(lock_);
  return home_.Location();
}

uint64_t RuntimeModel::TopRenderPid() const {
  std::lock_guard<std::mutex> lock(lock_);
  const uint64_t pid = home_.TopRenderPid();
  // The hostile pid replaces only a real top application; when home_ reports 0, the result stays
  // 0.
  if (pid != 0 && options_.hostilePid) return static_cast<uint64_t>(static_cast<int64_t>(*options_.hostilePid));
  return pid;
}

void RuntimeModel::SetLocationListener(std::function<void(const std::string&)> listener) {
  std::lock_guard<std::mutex> lock(lock_);
  locationListener_ = std::move(listener);
}

// Returns false and leaves the timer alone when the state does not change. Both directions clear
// displayReady_. Unplugging emits Unplugged at once. Plugging in emits nothing yet; OnVsync later
// marks the display ready once displayReadyDelay has passed.
bool RuntimeModel::SetHdmi(bool plugged) {
  std::lock_guard<std::mutex> lock(lock_);
  if (plugged == cableIn_) return false;
  cableIn_ = plugged;
  displayReady_ = false;
  if (plugged) {
    displayReadyAt_ = Now() + options_.displayReadyDelay;
  } else {
    Emit(Records::DisplayConnectionStatus(DisplayConnectionStatusEvent::kUnplugged, Now()));
  }
  return true;
}

std::string RuntimeModel::DisplayState() const {
  std::lock_guard<std::mutex> lock(lock_);
  if (!cableIn_) return "unplugged";
  return displayReady_ ? "ready" : "connecting";
}

std::string RuntimeModel::FsxMode() const {
  std::lock_guard<std::mutex> lock(lock_);
  return fsxMode_;
}

// Only the four exact, case-sensitive names are accepted. The lock is taken only on a match, and
// an unknown mode leaves fsxMode_ unchanged.
bool RuntimeModel::SetFsxMode(std::string_view mode) {
  static constexpr std::array<std::string_view, 4> kModes = {"off", "Sim45", "Clock45", "auto"};
  for (std::string_view known : kModes) {
    if (mode == known) {
      std::lock_guard<std::mutex> lock(lock_);
      fsxMode_ = known;
      return true;
    }
  }
  return false;
}

void RuntimeModel::OnVsync(uint64_t frameIndex, double vsyncTime) {
  std::lock_guard<std::mutex> lock(lock_);
  const double now = Now();
  // Readiness is granted only here, so it waits for the first vsync at or after displayReadyAt_.
  // For example, plugging in at 10.0 with a delay of 0.3 becomes ready at the first vsync where
  // now ≥ 10.3.
  if (cableIn_ && !displayReady_ && now >= displayReadyAt_) {
    displayReady_ = true;
    Emit(Records::DisplayConnectionStatus(DisplayConnectionStatusEvent::kAttachedAndReady, now));
  }
  // Without a display the compositor has nothing to present.
  if (!DisplayReady() || !options_.compositorEvents) return;

  const double period = 1.0 / options_.refreshRate;
  const uint64_t focus = home_.FocusPid();
  const ClientRecord* focused = focus != 0 ? sessions_.FindByPid(focus) : nullptr;
  const SessionRecord* session = (focused != nullptr && focused->session) ? &*focused->session : nullptr;
  // The focused application missed this frame when it is rendering but sent nothing since the
  // previous vsync; the compositor then re-projects its last frame (ATW).
  const bool appMissed =
      session != nullptr && session->framesSubmitted > 0 && session->lastSubmitTime < vsyncTime - period;

  // Places gpuEnd 1.5 ms before the vsync; the other timings below are fixed offsets from
  // vsyncTime or now.
  const double gpuEnd = vsyncTime - 0.0015;
  Emit(Records::VSync(vsyncTime, static_cast<uint32_t>(frameIndex), gpuEnd, now));
  Emit(Records::BeginCompositorFrame(frameIndex, appMissed, now));
  Emit(Records::EndCompositorFrame(vsyncTime, gpuEnd, 0.0012, now));
  Records::AtwStats stats;
  stats.desiredVSync = vsyncTime;
  stats.desiredCpuCompositionBegin = vsyncTime - 0.004;
  stats.actualCpuCompositionBegin = now;
  stats.actualCpuCompositionEnd = now + 0.0005;
  stats.actualCpuPresentStart = now + 0.0006;
  stats.actualCpuPresentEnd = now + 0.0008;
  stats.actualGpuEnd = gpuEnd;
  Emit(Records::AtwFrameStats(stats, now));
  if (session != nullptr && session->framesSubmitted > 0) {
    // How old the focused application's last frame is when it reaches the display.
    Records::Latency latency;
    // Example: vsync at 2.0, last submit at 1.990, period 0.011111 gives renderCpuEnd 0.010 and
    // renderCpuBegin about 0.021111.
    latency.renderCpuBegin = vsyncTime - session->lastSubmitTime + period;
    latency.renderCpuEnd = vsyncTime - session->lastSubmitTime;
    latency.renderImu = latency.renderCpuBegin;
    latency.timewarpCpu = vsyncTime - now;
    latency.timewarpLatched = latency.timewarpCpu;
    latency.timewarpGpuEnd = vsyncTime - gpuEnd;
    Emit(Records::LatencyTiming(latency, now));
  }
  // Names the focused pid and is emitted after every other record for this vsync.
  if (appMissed) Emit(Records::LostFrame(false, focus, now));
}

}  // namespace Sim
