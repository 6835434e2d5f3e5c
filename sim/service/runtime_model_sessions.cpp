// The runtime model's sessions, render descriptions and frames.

#include <cmath>

#include "libvlm/include/VLM_CAPI.h"
#include "telemetry/event_records.h"
#include "sim/service/runtime_model.h"

namespace Sim {

using VLM::Telemetry::EventType;

namespace {
// Message shared by the three calls that refuse to work while the display is not ready:
// CreateSession, SubmitFrame and CommitSwapChain.
constexpr const char* kDisplayLostText = "Display lost: the headset's display is not connected";
}  // namespace

// Reads model state without locking, so the caller must already hold lock_, as GetSessionStatus
// does. Visible needs both focus and a ready display, and DisplayLost is the exact complement of
// DisplayReady. The quit and recenter bits are read only when the client has a session. Example:
// cable in, display still connecting, headset mounted gives HmdPresent | HmdMounted | DisplayLost,
// with no Visible even for the focused process.
int64_t RuntimeModel::StatusBits(const ClientRecord& client) const {
  int64_t bits = 0;
  if (home_.FocusPid() == client.pid && DisplayReady()) bits |= Protocol::kStatusVisible;
  if (cableIn_) bits |= Protocol::kStatusHmdPresent;
  if (home_.HmdMounted()) bits |= Protocol::kStatusHmdMounted;
  if (!DisplayReady()) bits |= Protocol::kStatusDisplayLost;
  if (client.session && client.session->shouldQuit) bits |= Protocol::kStatusShouldQuit;
  if (client.session && client.session->shouldRecenter) bits |= Protocol::kStatusShouldRecenter;
  return bits;
}

// The existing-session check runs before the display check, so a second call reports
// InvalidSession even while the display is lost. sessionId and luid are written only on success.
CallResult RuntimeModel::CreateSession(const Caller& caller, int64_t& sessionId, Luid& luid) {
  std::lock_guard<std::mutex> lock(lock_);
  CallResult failure;
  ClientRecord* client = Connected(caller, failure);
  if (client == nullptr) return failure;
  if (client->session) {
    return Fail(caller.pid, vlmError_InvalidSession, "This process already has a session: call vlm_Destroy first");
  }
  if (!DisplayReady()) return Fail(caller.pid, vlmError_DisplayLost, kDisplayLostText);
  // Read before StartSession, so it reflects whether this process had a session before this call.
  const bool firstOfProcess = !client->hadSession;
  sessionId = sessions_.StartSession(*client).id;
  luid = {options_.luidLow, options_.luidHigh};
  // With hostilePid set, the SessionCreated record carries that signed pid widened to 64 bits
  // instead of the caller's; for example -5 becomes 0xFFFFFFFFFFFFFFFB. ApplicationStarted below
  // still receives the real pid.
  const uint64_t recordPid =
      options_.hostilePid ? static_cast<uint64_t>(static_cast<int64_t>(*options_.hostilePid)) : caller.pid;
  Emit(Records::ProcessEvent(EventType::SessionCreated, recordPid, Now()));
  // A tool that shows nothing in the headset does not come to the front.
  if ((client->flags & vlmInit_Invisible) == 0) home_.ApplicationStarted(caller.pid, firstOfProcess);
  // Called after home_ has been updated and while the lock is still held, as in DestroySession,
  // RequestLocation and PromptResponse.
  AfterFrameworkChange();
  return {};
}

// SessionOf checks the caller and the id before anything is ended. The model then reacts to the
// framework change under the same lock.
CallResult RuntimeModel::DestroySession(const Caller& caller, int64_t sessionId) {
  std::lock_guard<std::mutex> lock(lock_);
  CallResult failure;
  ClientRecord* client = SessionOf(caller, sessionId, failure);
  if (client == nullptr) return failure;
  EndSession(*client);
  AfterFrameworkChange();
  return {};
}

CallResult RuntimeModel::GetSessionStatus(const Caller& caller, int64_t sessionId, int64_t& statusBits) {
  std::lock_guard<std::mutex> lock(lock_);
  CallResult failure;
  ClientRecord* client = SessionOf(caller, sessionId, failure);
  if (client == nullptr) return failure;
  // Computed under the lock, so every bit comes from one consistent state.
  statusBits = StatusBits(*client);
  EmitFrequent(caller.pid, Records::SessionStatusReturned(caller.pid, statusBits, Now()));
  return {};
}

// The trailing bool is ignored. Until this call, a flag set by RequestRecenter keeps showing as
// ShouldRecenter in every status.
CallResult RuntimeModel::ClearShouldRecenter(const Caller& caller, int64_t sessionId, bool) {
  std::lock_guard<std::mutex> lock(lock_);
  CallResult failure;
  ClientRecord* client = SessionOf(caller, sessionId, failure);
  if (client == nullptr) return failure;
  client->session->shouldRecenter = false;
  Emit(Records::ProcessEvent(EventType::RecenterFlagCleared, caller.pid, Now()));
  return {};
}

CallResult RuntimeModel::GetRenderDesc(const Caller& caller, int64_t sessionId, int64_t eye, float& offsetX) {
  std::lock_guard<std::mutex> lock(lock_);
  CallResult failure;
  if (SessionOf(caller, sessionId, failure) == nullptr) return failure;
  // Only eye values 0 and 1 are accepted; any other value fails before a record is emitted.
  if (eye != 0 && eye != 1) {
    return Fail(caller.pid, vlmError_InvalidParameter, "Invalid eye " + std::to_string(eye));
  }
  // FakeIAD is used only while FakeIADEnabled is true. Each eye gets half the distance, with
  // opposite signs: with iad 0.064, eye 0 gets -0.032 and eye 1 gets 0.032.
  const float iad = properties_.GetBool("FakeIADEnabled", false) ? properties_.GetFloat("FakeIAD", kDefaultIad)
                                                                 : kDefaultIad;
  offsetX = (eye == 0 ? -iad : iad) / 2.0f;
  EmitFrequent(caller.pid,
               Records::RenderDescriptionQueried(caller.pid, static_cast<int32_t>(eye), offsetX, 0.0f, 0.0f, Now()));
  return {};
}

// The checks run in this order: session, display, then a finite pose. Counters change only after
// all three pass, so a rejected frame is never counted.
CallResult RuntimeModel::SubmitFrame(const Caller& caller, int64_t sessionId, int64_t frameIndex,
                                     std::span<const Protocol::LayerSummary> layers, std::optional<float> poseValue,
                                     double sensorSampleTime) {
  std::lock_guard<std::mutex> lock(lock_);
  CallResult failure;
  ClientRecord* client = SessionOf(caller, sessionId, failure);
  if (client == nullptr) return failure;
  if (!DisplayReady()) return Fail(caller.pid, vlmError_DisplayLost, kDisplayLostText);
  if (poseValue && !std::isfinite(*poseValue)) {
    return Fail(caller.pid, vlmError_InvalidParameter, "A layer's render pose is not a finite number");
  }
  const double now = Now();
  SessionRecord& session = *client->session;
  // The old value is saved before it is overwritten, because it becomes this frame's
  // beginRenderingTime below.
  const double previousSubmit = session.lastSubmitTime;
  ++session.framesSubmitted;
  session.lastSubmitTime = now;

  EmitFrequent(caller.pid, Records::ProcessEvent(EventType::FrameSubmitted, caller.pid, now));
  EmitFrequent(caller.pid, Records::SubmittedLayers(caller.pid, layers, now));
  if (poseValue) EmitFrequent(caller.pid, Records::LayerRenderPose(caller.pid, *poseValue, now));

  const double period = 1.0 / options_.refreshRate;
  Records::AppTiming timing;
  // Truncated to 32 bits for the timing record.
  timing.frameIndex = static_cast<uint32_t>(frameIndex);
  // NaN or infinite sample times are recorded as 0.
  timing.renderImuTime = std::isfinite(sensorSampleTime) ? sensorSampleTime : 0.0;
  // The frame is shown at the vsync after the next one, halfway through the scan-out.
  timing.visibleMidpointTime = (std::floor(now / period) + 2.0) * period + period / 2.0;
  // When no earlier submit time above 0 exists, rendering is taken to begin at the same instant it
  // ends.
  timing.beginRenderingTime = previousSubmit > 0 ? previousSubmit : now;
  timing.endRenderingTime = now;
  timing.renderCount = session.framesSubmitted;
  Emit(Records::EndFrameAppTiming(timing, now));
  return {};
}

CallResult RuntimeModel::CommitSwapChain(const Caller& caller, int64_t sessionId) {
  std::lock_guard<std::mutex> lock(lock_);
  CallResult failure;
  if (SessionOf(caller, sessionId, failure) == nullptr) return failure;
  // Applies the same session and display checks as SubmitFrame and only records the commit.
  if (!DisplayReady()) return Fail(caller.pid, vlmError_DisplayLost, kDisplayLostText);
  EmitFrequent(caller.pid, Records::ProcessEvent(EventType::SwapChainCommitted, caller.pid, Now()));
  return {};
}

}  // namespace Sim
