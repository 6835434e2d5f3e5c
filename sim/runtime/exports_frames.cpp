// Render descriptions, frame submission and texture swap chains.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "sim/protocol/payload_codec.h"
#include "sim/runtime/export_support.h"

using namespace SimRuntime;
using namespace Sim::Protocol;

namespace {

// One eye's half of the panel: two of these side by side make the 2160×1200 resolution in
// HeadsetDescription, and the right eye's viewport starts at x = kEyeWidth.
constexpr int32_t kEyeWidth = 1080;
constexpr int32_t kEyeHeight = 1200;

// Rejects NaN, infinite and negative tangents; a zero tangent is accepted.
bool IsFiniteFov(const vlmFovPort& fov) {
  return std::isfinite(fov.UpTan) && std::isfinite(fov.DownTan) && std::isfinite(fov.LeftTan) &&
         std::isfinite(fov.RightTan) && fov.UpTan >= 0 && fov.DownTan >= 0 && fov.LeftTan >= 0 && fov.RightTan >= 0;
}

// Display pixels per unit of tangent at the centre of the default field of view.
vlmVector2f PixelsPerTan() {
  // Both eyes have the same tangent sums, so the left eye serves for both: 1080 / (1.0924 +
  // 1.0586) ≈ 502 pixels horizontally and 1200 / (1.3292 + 1.3292) ≈ 451 vertically.
  const vlmFovPort fov = HeadsetDescription().DefaultEyeFov[vlmEye_Left];
  return {kEyeWidth / (fov.LeftTan + fov.RightTan), kEyeHeight / (fov.UpTan + fov.DownTan)};
}

// Like the real compositor, a frame that was accepted holds the caller until the next vsync, so
// an application renders at the display's rate.
void WaitForNextVsync() {
  // The clock is read twice, so if a vsync passes between the reads the wait can come out zero or
  // negative and is skipped. E.g. at 1.005 s the next vsync is 1.0111 s, a wait of about 6.1 ms.
  const double wait = NextVsync(Platform::MonotonicSeconds()) - Platform::MonotonicSeconds();
  if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

}  // namespace

extern "C" {

VLM_EXPORT vlmSizei vlm_GetFovTextureSize(vlmSession session, vlmEyeType eye, vlmFovPort fov,
                                          float pixelsPerDisplayPixel) {
  // An invalid session or argument gives a 0×0 size, with the failure recorded.
  if (!RequireSession(session, "vlm_GetFovTextureSize")) return {};
  if ((eye != vlmEye_Left && eye != vlmEye_Right) || !IsFiniteFov(fov) || !std::isfinite(pixelsPerDisplayPixel) ||
      pixelsPerDisplayPixel <= 0 || pixelsPerDisplayPixel > 4) {
    Fail(vlmError_InvalidParameter, "vlm_GetFovTextureSize: invalid eye, field of view or pixel density");
    return {};
  }
  const vlmVector2f perTan = PixelsPerTan();
  // The default left field of view at density 1 comes back to about the eye's 1080 pixels; density
  // 2 roughly doubles each side.
  const double width = std::ceil((fov.LeftTan + fov.RightTan) * perTan.x * pixelsPerDisplayPixel);
  const double height = std::ceil((fov.UpTan + fov.DownTan) * perTan.y * pixelsPerDisplayPixel);
  constexpr double kLargest = 16384;
  // Clamping before the cast keeps a huge product within int32_t.
  return {static_cast<int32_t>(std::min(width, kLargest)), static_cast<int32_t>(std::min(height, kLargest))};
}

// The eye's horizontal offset comes from the service as float bits, while the viewport and pixel
// density are fixed by the panel layout. The caller's field of view is echoed unchanged, and any
// failure yields a zeroed description.
VLM_EXPORT vlmEyeRenderDesc vlm_GetRenderDesc(vlmSession session, vlmEyeType eyeType, vlmFovPort fov) {
  vlmEyeRenderDesc desc{};
  const std::optional<int64_t> id = RequireSession(session, "vlm_GetRenderDesc");
  if (!id) return desc;
  if (eyeType != vlmEye_Left && eyeType != vlmEye_Right) {
    Fail(vlmError_InvalidParameter, "vlm_GetRenderDesc: invalid eye");
    return desc;
  }
  std::string text;
  int64_t offsetBits = 0;
  const int64_t rc = RuntimeLink::Instance().Call(kGetRenderDesc, text, std::tie(offsetBits), *id,
                                                  static_cast<int64_t>(eyeType));
  if (rc != 0) {
    ServiceFailure(rc, text);
    return desc;
  }
  desc.Eye = eyeType;
  desc.Fov = fov;
  // The left eye takes the panel's left half at x = 0, and the right eye the half starting at x =
  // 1080.
  desc.DistortedViewport = {{eyeType == vlmEye_Left ? 0 : kEyeWidth, 0}, {kEyeWidth, kEyeHeight}};
  desc.PixelsPerTanAngleAtCenter = PixelsPerTan();
  desc.HmdToEyePose.Orientation = {0.0f, 0.0f, 0.0f, 1.0f};
  desc.HmdToEyePose.Position = {BitsToFloat(offsetBits), 0.0f, 0.0f};
  return desc;
}

// Session and frame index are ignored. E.g. at 1.005 s: the next vsync at 1.0111 s plus one period
// of 0.0111 s gives about 1.0222 s.
VLM_EXPORT double vlm_GetPredictedDisplayTime(vlmSession, long long) {
  // A frame begun now is shown at the vsync after the next one.
  return NextVsync(Platform::MonotonicSeconds()) + 1.0 / kRefreshRate;
}

// Validates and summarises the layers, tells the service, then blocks until the next vsync. A null
// entry is skipped. Every other layer adds its type and the low byte of its flags, and an EyeFov
// layer must also name a swap chain of this session for its left eye.
VLM_EXPORT vlmResult vlm_SubmitFrame(vlmSession session, long long frameIndex, const vlmViewScaleDesc*,
                                     vlmLayerHeader const* const* layerPtrList, unsigned int layerCount) {
  const std::optional<int64_t> id = RequireSession(session, "vlm_SubmitFrame");
  if (!id) return vlmError_InvalidSession;
  if (layerCount > kMaxLayerCount || (layerCount > 0 && layerPtrList == nullptr)) {
    return Fail(vlmError_InvalidParameter, "vlm_SubmitFrame: at most 16 layers, in a list that is not null");
  }
  std::vector<LayerSummary> layers;
  bool hasPose = false;
  float poseValue = 0;
  double sensorTime = 0;
  for (unsigned int i = 0; i < layerCount; ++i) {
    const vlmLayerHeader* header = layerPtrList[i];
    if (header == nullptr) continue;  // an empty slot of the list
    layers.push_back({static_cast<uint8_t>(header->Type), static_cast<uint8_t>(header->Flags & 0xFF)});
    if (header->Type != vlmLayerType_EyeFov) continue;
    // The header's EyeFov type is what allows the whole layer to be read through it.
    const auto* layer = reinterpret_cast<const vlmLayerEyeFov*>(header);
    if (!Handles::Instance().SwapChain(session, layer->ColorTexture[vlmEye_Left])) {
      return Fail(vlmError_InvalidParameter,
                  "vlm_SubmitFrame: layer " + std::to_string(i) + " has no texture swap chain of this session");
    }
    if (!hasPose) {
      // The pose value of a frame: how far apart its first eye layer put the two eyes.
      hasPose = true;
      // E.g. a right eye at x = 0.032 and a left eye at x = -0.032 give 0.064; later EyeFov layers
      // do not change it.
      poseValue = layer->RenderPose[vlmEye_Right].Position.x - layer->RenderPose[vlmEye_Left].Position.x;
      sensorTime = layer->SensorSampleTime;
    }
  }
  std::string text;
  // Floats travel as bit patterns in int64 fields. With no EyeFov layer, hasPose is false and the
  // pose fields are zero.
  const int64_t rc = RuntimeLink::Instance().Call(kSubmitFrame, text, std::tie(), *id, static_cast<int64_t>(frameIndex),
                                                  EncodeLayerList(layers), hasPose, FloatBits(poseValue),
                                                  DoubleBits(sensorTime));
  if (rc != 0) return ServiceFailure(rc, text);
  WaitForNextVsync();
  return vlmSuccess;
}

VLM_EXPORT vlmResult vlm_CreateTextureSwapChainGL(vlmSession session, const vlmTextureSwapChainDesc* desc,
                                                  vlmTextureSwapChain* outTextureSwapChain) {
  if (desc == nullptr || outTextureSwapChain == nullptr) {
    return Fail(vlmError_InvalidParameter, "vlm_CreateTextureSwapChainGL: null description or output");
  }
  *outTextureSwapChain = nullptr;
  // The output was nulled before this check, so every failure from here on leaves it null.
  if (!RequireSession(session, "vlm_CreateTextureSwapChainGL")) return vlmError_InvalidSession;
  // Array, mip and sample counts of at least 1 and sides from 1 to 16384 are accepted; the other
  // fields are not checked here.
  if (desc->Width <= 0 || desc->Height <= 0 || desc->Width > 16384 || desc->Height > 16384 || desc->ArraySize < 1 ||
      desc->MipLevels < 1 || desc->SampleCount < 1) {
    return Fail(vlmError_InvalidParameter, "vlm_CreateTextureSwapChainGL: invalid size, mip or sample count");
  }
  // The simulation renders nothing: a chain is a ring of texture numbers with no GL objects behind.
  *outTextureSwapChain = Handles::Instance().AddSwapChain(session, *desc);
  return vlmSuccess;
}

VLM_EXPORT vlmResult vlm_GetTextureSwapChainBufferGL(vlmSession session, vlmTextureSwapChain chain, int index,
                                                     unsigned int* outTexId) {
  // Index -1 asks for the current texture: with firstTextureId 100 and currentIndex 2 it yields
  // 102, while index 1 yields 101 whatever the current one is.
  const auto data = Handles::Instance().SwapChain(session, chain);
  if (!data || outTexId == nullptr || index < -1 || index >= data->length) {
    return Fail(vlmError_InvalidParameter, "vlm_GetTextureSwapChainBufferGL: unknown chain or index");
  }
  *outTexId = data->firstTextureId + static_cast<uint32_t>(index == -1 ? data->currentIndex : index);
  return vlmSuccess;
}

VLM_EXPORT vlmResult vlm_GetTextureSwapChainLength(vlmSession session, vlmTextureSwapChain chain, int* outLength) {
  // No session check runs here; an unknown chain or a null output is reported as an invalid
  // parameter.
  const auto data = Handles::Instance().SwapChain(session, chain);
  if (!data || outLength == nullptr) return Fail(vlmError_InvalidParameter, "vlm_GetTextureSwapChainLength: unknown chain");
  *outLength = data->length;
  return vlmSuccess;
}

VLM_EXPORT vlmResult vlm_GetTextureSwapChainCurrentIndex(vlmSession session, vlmTextureSwapChain chain, int* outIndex) {
  const auto data = Handles::Instance().SwapChain(session, chain);
  if (!data || outIndex == nullptr) {
    return Fail(vlmError_InvalidParameter, "vlm_GetTextureSwapChainCurrentIndex: unknown chain");
  }
  *outIndex = data->currentIndex;
  return vlmSuccess;
}

VLM_EXPORT vlmResult vlm_GetTextureSwapChainDesc(vlmSession session, vlmTextureSwapChain chain,
                                                 vlmTextureSwapChainDesc* outDesc) {
  const auto data = Handles::Instance().SwapChain(session, chain);
  if (!data || outDesc == nullptr) return Fail(vlmError_InvalidParameter, "vlm_GetTextureSwapChainDesc: unknown chain");
  *outDesc = data->desc;
  return vlmSuccess;
}

VLM_EXPORT vlmResult vlm_CommitTextureSwapChain(vlmSession session, vlmTextureSwapChain chain) {
  // The service hears of the commit first, and the ring advances only if it succeeds, so a failed
  // commit keeps the current index.
  const std::optional<int64_t> id = RequireSession(session, "vlm_CommitTextureSwapChain");
  if (!id) return vlmError_InvalidSession;
  if (!Handles::Instance().SwapChain(session, chain)) {
    return Fail(vlmError_InvalidParameter, "vlm_CommitTextureSwapChain: unknown chain");
  }
  std::string text;
  const int64_t rc = RuntimeLink::Instance().Call(kCommitSwapChain, text, std::tie(), *id);
  if (rc != 0) return ServiceFailure(rc, text);
  Handles::Instance().AdvanceSwapChain(session, chain);
  return vlmSuccess;
}

VLM_EXPORT void vlm_DestroyTextureSwapChain(vlmSession session, vlmTextureSwapChain chain) {
  // Unlike the commit, no session check runs first; a chain that is not found is only recorded as
  // a failure, since the call returns nothing.
  if (!Handles::Instance().RemoveSwapChain(session, chain)) {
    Fail(vlmError_InvalidParameter, "vlm_DestroyTextureSwapChain: unknown chain");
  }
}

}  // extern "C"
