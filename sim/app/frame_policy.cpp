/*
 * Plan works in a fixed order: the timed crash and exit come first, then the runtime's quit
 * request, then quit-on-display-lost. Any of these returns at once, before the display-loss
 * bookkeeping or the counters change. SubmitWanted and CommitWanted only read the state. Plan
 * raises framesSubmitted_ after both submit checks, so the first submitted frame still sees zero.
 * Each once-a-second action keeps its own due time.
 */
#include "sim/app/frame_policy.h"

#include "libvlm/include/VLM_CAPI.h"

namespace SampleApp {

FramePlan FramePolicy::Plan(const FrameInput& input) {
  FramePlan plan;
  const SessionFlags& status = input.status;

  // Crash is checked before exit-after, so with both set to 5000 ms the frame at 5000 ms ends in a
  // crash.
  if (faults_.Has(Fault::CrashAfter) && input.msSinceSession >= faults_.Milliseconds(Fault::CrashAfter)) {
    plan.end = FrameEnd::Crash;
    return plan;
  }
  if (faults_.Has(Fault::ExitAfter) && input.msSinceSession >= faults_.Milliseconds(Fault::ExitAfter)) {
    plan.end = FrameEnd::ExitUnasked;
    return plan;
  }
  if (status.shouldQuit && !faults_.Has(Fault::IgnoreQuit)) {
    plan.end = FrameEnd::QuitRequested;
    return plan;
  }
  if (status.displayLost && faults_.Has(Fault::QuitOnDisplayLost)) {
    plan.end = FrameEnd::QuitOnDisplayLost;
    return plan;
  }

  // displayReturned_ is set on the first frame without display loss after any lost frame, and it
  // is never cleared.
  if (status.displayLost) {
    displayLostSeen_ = true;
  } else if (displayLostSeen_) {
    displayReturned_ = true;
  }

  plan.clearRecenter = status.shouldRecenter && !faults_.Has(Fault::IgnoreRecenter);

  // With rare-render-desc only frames 0, 90, 180 and so on query, which is once a second at 90 Hz.
  const bool queryThisFrame = !faults_.Has(Fault::RareRenderDesc) || input.frameIndex % kFramesPerSecond == 0;
  plan.queryEye[vlmEye_Left] = queryThisFrame;
  plan.queryEye[vlmEye_Right] = queryThisFrame && !faults_.Has(Fault::OneEye);

  plan.commit = CommitWanted(input);
  plan.submit = SubmitWanted(input);
  if (plan.submit) {
    // With a 2000 ms delay every frame submitted before 2000 ms is head-locked. The first
    // submitted frame is head-locked even when it comes later.
    const bool loading =
        framesSubmitted_ == 0 || input.msSinceSession < faults_.Milliseconds(Fault::HeadLockedFirstFrame);
    plan.layerFlags = loading && faults_.Has(Fault::HeadLockedFirstFrame) ? vlmLayerFlag_HeadLocked : 0;
    ++framesSubmitted_;
  }
  plan.followEyeOffsets = !faults_.Has(Fault::StaticRenderPose);

  // hostile-strings reads a property too, even without read-property.
  plan.readProperty = (faults_.Has(Fault::ReadProperty) || faults_.Has(Fault::HostileStrings)) &&
                     OnceASecond(input.msSinceSession, nextPropertyReadMs_);
  plan.provokeErrors = faults_.Has(Fault::RuntimeErrors) && OnceASecond(input.msSinceSession, nextErrorsMs_);
  return plan;
}

bool FramePolicy::SubmitWanted(const FrameInput& input) const {
  const SessionFlags& status = input.status;
  // Later rules override earlier ones, so no-frames wins over submit-while-display-lost.
  bool submit = status.visible && !status.displayLost;
  if (status.displayLost && faults_.Has(Fault::SubmitWhileDisplayLost)) submit = true;
  if (faults_.Has(Fault::NoFrames)) submit = false;
  if (framesSubmitted_ == 0 && faults_.Has(Fault::LateFirstFrame) &&
      input.msSinceSession < faults_.Milliseconds(Fault::LateFirstFrame)) {
    submit = false;
  }
  if (displayReturned_ && faults_.Has(Fault::NoFramesAfterDisplayLost)) submit = false;
  return submit;
}

bool FramePolicy::CommitWanted(const FrameInput& input) const {
  // Display loss blocks commits even with commit-when-not-visible.
  if (faults_.Has(Fault::NoCommits) || input.status.displayLost) return false;
  return input.status.visible || faults_.Has(Fault::CommitWhenNotVisible);
}

// Both due times start at 0, so the first call returns true. Calls at 0 and 1000 both act; a call
// at 3500 makes the next one due at 4500.
bool FramePolicy::OnceASecond(int64_t msSinceSession, int64_t& nextDueMs) {
  if (msSinceSession < nextDueMs) return false;
  // After a stall the next action is a second from now, not a burst to catch up.
  nextDueMs = msSinceSession + kOncePerSecondMs;
  return true;
}

}  // namespace SampleApp
