#include "sim/app/frame_loop.h"

#include <chrono>
#include <thread>

#include "sim/app/app_output.h"
#include "sim/app/frame_policy.h"
#include "sim/app/second_session.h"

namespace SampleApp {
namespace {

using Clock = std::chrono::steady_clock;  // the monotonic clock
constexpr auto kFramePeriod = std::chrono::nanoseconds(1'000'000'000 / kFramesPerSecond);

// Before the first render description arrives the eyes sit at a 64 mm distance; with
// static-render-pose the layer keeps these poses for good.
constexpr float kDefaultHalfIad = 0.032f;

vlmPosef DefaultEyePose(int eye) {
  vlmPosef pose{};
  pose.Orientation.w = 1.0f;
  pose.Position.x = eye == vlmEye_Left ? -kDefaultHalfIad : kDefaultHalfIad;
  return pose;
}

bool IsRotation(const vlmQuatf& q) { return q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w > 0.5f; }

SessionFlags FlagsOf(const vlmSessionStatus& status) {
  return {status.IsVisible != 0,   status.HmdPresent != 0, status.HmdMounted != 0,
          status.DisplayLost != 0, status.ShouldQuit != 0, status.ShouldRecenter != 0};
}

const char* EndReason(FrameEnd end) {
  switch (end) {
    case FrameEnd::QuitRequested:
      return "the runtime asked to quit";
    case FrameEnd::QuitOnDisplayLost:
      return "the display was lost (quit-on-display-lost)";
    case FrameEnd::ExitUnasked:
      return "time is up (exit-after)";
    case FrameEnd::Crash:
      return "crashing on purpose (crash-after)";
    case FrameEnd::None:
      break;
  }
  return "";
}

class FrameRunner {
 public:
  FrameRunner(RuntimeSession& runtime, const AppConfig& config)
      : runtime_(runtime), config_(config), policy_(config.faults) {
    for (int eye = 0; eye < vlmEye_Count; ++eye) eyePose_[eye] = DefaultEyePose(eye);
  }

  void Carry(const FramePlan& plan, int64_t frameIndex) {
    const vlmSession session = runtime_.Session();
    if (plan.clearRecenter) {
      vlm_ClearShouldRecenterFlag(session);
      PrintInfo("recenter request answered");
    }
    for (int eye = 0; eye < vlmEye_Count; ++eye) {
      if (!plan.queryEye[eye]) continue;
      const vlmEyeRenderDesc desc = vlm_GetRenderDesc(session, static_cast<vlmEyeType>(eye), runtime_.EyeFov(eye));
      // A refused query answers an empty description; the eye keeps the pose it had.
      if (IsRotation(desc.HmdToEyePose.Orientation)) eyePose_[eye] = desc.HmdToEyePose;
    }
    if (plan.commit) {
      Note("vlm_CommitTextureSwapChain", vlm_CommitTextureSwapChain(session, runtime_.SwapChain()), lastCommitResult_);
    }
    if (plan.submit) Submit(plan, frameIndex);
    if (plan.readProperty) {
      const bool hostile = config_.faults.Has(Fault::HostileStrings);
      vlm_GetFloat(session, hostile ? kHostilePropertyName : config_.faults.PropertyName().c_str(), 0.0f);
    }
    if (plan.provokeErrors) ProvokeErrors();
  }

  FramePolicy& Policy() { return policy_; }

 private:
  void Submit(const FramePlan& plan, int64_t frameIndex) {
    const vlmSizei size = runtime_.EyeTextureSize();
    vlmLayerEyeFov layer{};
    layer.Header.Type = vlmLayerType_EyeFov;
    layer.Header.Flags = plan.layerFlags;
    vlmViewScaleDesc viewScale{};
    viewScale.HmdSpaceToWorldScaleInMeters = 1.0f;
    for (int eye = 0; eye < vlmEye_Count; ++eye) {
      layer.ColorTexture[eye] = runtime_.SwapChain();
      layer.Viewport[eye] = {{eye * size.w, 0}, size};
      layer.Fov[eye] = runtime_.EyeFov(eye);
      layer.RenderPose[eye] = plan.followEyeOffsets ? eyePose_[eye] : DefaultEyePose(eye);
      viewScale.HmdToEyePose[eye] = eyePose_[eye];
    }
    layer.SensorSampleTime = vlm_GetTimeInSeconds();
    const vlmLayerHeader* layers[] = {&layer.Header};
    Note("vlm_SubmitFrame", vlm_SubmitFrame(runtime_.Session(), frameIndex, &viewScale, layers, 1), lastSubmitResult_);
  }

  // Mistakes a real application makes: a call on a session it has not created (or already
  // destroyed), and an eye loop that runs one step too far.
  void ProvokeErrors() {
    vlmSessionStatus status{};
    const vlmResult statusRead = vlm_GetSessionStatus(nullptr, &status);
    vlm_GetRenderDesc(runtime_.Session(), static_cast<vlmEyeType>(vlmEye_Count), runtime_.EyeFov(vlmEye_Left));
    PrintInfo("provoked runtime errors (the null session's status read answered " + std::to_string(statusRead) + ")");
  }

  // A failing per-frame call is expected now and then (the display going away, for one), so the
  // loop goes on; verbose runs show the first failure of each call and each change of its result.
  static void Note(const char* call, vlmResult result, vlmResult& last) {
    if (result != last && result < 0) PrintInfo(std::string(call) + " answered " + std::to_string(result));
    last = result;
  }

  RuntimeSession& runtime_;
  const AppConfig& config_;
  FramePolicy policy_;
  vlmPosef eyePose_[vlmEye_Count];
  vlmResult lastCommitResult_ = vlmSuccess;
  vlmResult lastSubmitResult_ = vlmSuccess;
};

}  // namespace

LoopEnd RunFrameLoop(RuntimeSession& runtime, const AppConfig& config, const Platform::CloseRequestWatch& closeRequests,
                     const ParentWatch* parent) {
  FrameRunner runner(runtime, config);
  const Clock::time_point sessionStart = Clock::now();
  Clock::time_point nextFrame = sessionStart;

  for (int64_t frameIndex = 0;; ++frameIndex) {
    if (closeRequests.Requested()) {
      PrintInfo("asked to close");
      return LoopEnd::Quit;
    }
    if (parent != nullptr && frameIndex % kFramesPerSecond == 0 && parent->ParentGone()) {
      PrintInfo("the first process has ended");
      return LoopEnd::Quit;
    }

    vlmSessionStatus status{};
    const vlmResult statusRead = vlm_GetSessionStatus(runtime.Session(), &status);
    // A runtime may answer "display lost" instead of raising the flag; both mean the same here.
    if (statusRead == vlmError_DisplayLost) status.DisplayLost = vlmTrue;
    if (statusRead != vlmSuccess && statusRead != vlmError_DisplayLost) {
      PrintRuntimeFailure("vlm_GetSessionStatus", statusRead);
      return LoopEnd::RuntimeFailure;
    }
    FrameInput input;
    input.frameIndex = frameIndex;
    input.msSinceSession = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sessionStart).count();
    input.status = FlagsOf(status);

    const FramePlan plan = runner.Policy().Plan(input);
    if (plan.end != FrameEnd::None) {
      PrintInfo(std::string("ending: ") + EndReason(plan.end));
      return plan.end == FrameEnd::Crash ? LoopEnd::Crash : LoopEnd::Quit;
    }
    runner.Carry(plan, frameIndex);

    nextFrame += kFramePeriod;
    const Clock::time_point now = Clock::now();
    // A loop that fell more than a frame behind starts afresh instead of racing to catch up.
    if (nextFrame < now - kFramePeriod) nextFrame = now;
    std::this_thread::sleep_until(nextFrame);
  }
}

}  // namespace SampleApp
