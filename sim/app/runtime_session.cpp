#include "sim/app/runtime_session.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "libvlm/src/vlm_capishim.h"
#include "platform/ipc/peer_watch.h"
#include "platform/module_list.h"
#include "sim/app/app_output.h"

namespace SampleApp {
namespace {

constexpr uint32_t kOldSdkMinorVersion = 0;
constexpr int32_t kFallbackEyeTextureSide = 1024;
constexpr float kFallbackFovTan = 1.0f;

bool FovIsEmpty(const vlmFovPort& fov) {
  return fov.UpTan == 0.0f && fov.DownTan == 0.0f && fov.LeftTan == 0.0f && fov.RightTan == 0.0f;
}

std::string ToLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

RuntimeSession::~RuntimeSession() { End(); }

bool RuntimeSession::Start(const RuntimeStartOptions& options) {
  vlmInitParams params{};
  if (options.requestOldSdk) {
    params.Flags |= vlmInit_RequestVersion;
    params.RequestedMinorVersion = kOldSdkMinorVersion;
  }
  if (options.invisible) params.Flags |= vlmInit_Invisible;
  const vlmResult initialized = vlm_Initialize(&params);
  if (initialized != vlmSuccess) {
    PrintRuntimeFailure("vlm_Initialize", initialized);
    return false;
  }
  initialized_ = true;
  PrintInfo(std::string("runtime initialised: ") + vlm_GetVersionString());
  for (const std::string& path : LoadedRuntimeLibraries()) PrintInfo("runtime library loaded from " + path);

  // The runtime only uses the identification for its reports, so a refusal does not stop the
  // program; it is printed because an engine that cannot identify itself is worth knowing about.
  const vlmResult identified = vlm_IdentifyClient(options.hostileIdentity ? kHostileEngineIdentity : kEngineIdentity);
  if (identified != vlmSuccess) PrintWarning(RuntimeFailureText("vlm_IdentifyClient", identified));

  vlmGraphicsLuid luid{};
  const vlmResult created = vlm_Create(&session_, &luid);
  if (created != vlmSuccess || session_ == nullptr) {
    PrintRuntimeFailure("vlm_Create", created);
    session_ = nullptr;
    End();
    return false;
  }
  PrintInfo("session created on adapter " + std::to_string(luid.HighPart) + ":" + std::to_string(luid.LowPart));

  const vlmHmdDesc hmd = vlm_GetHmdDesc(session_);
  for (int eye = 0; eye < vlmEye_Count; ++eye) {
    eyeFov_[eye] = hmd.DefaultEyeFov[eye];
    if (FovIsEmpty(eyeFov_[eye])) eyeFov_[eye] = {kFallbackFovTan, kFallbackFovTan, kFallbackFovTan, kFallbackFovTan};
  }
  eyeTextureSize_ = vlm_GetFovTextureSize(session_, vlmEye_Left, eyeFov_[vlmEye_Left], 1.0f);
  if (eyeTextureSize_.w <= 0 || eyeTextureSize_.h <= 0)
    eyeTextureSize_ = {kFallbackEyeTextureSide, kFallbackEyeTextureSide};

  // One chain holds both eyes side by side. There is no real GL context here: the runtime hands
  // out a chain handle all the same.
  vlmTextureSwapChainDesc desc{};
  desc.ArraySize = 1;
  desc.Width = eyeTextureSize_.w * 2;
  desc.Height = eyeTextureSize_.h;
  desc.MipLevels = 1;
  desc.SampleCount = 1;
  const vlmResult chain = vlm_CreateTextureSwapChainGL(session_, &desc, &swapChain_);
  if (chain != vlmSuccess || swapChain_ == nullptr) {
    PrintRuntimeFailure("vlm_CreateTextureSwapChainGL", chain);
    swapChain_ = nullptr;
    End();
    return false;
  }

  // A game reads the player's eye height for its camera; the property is one applications may use.
  PrintInfo("eye height " + std::to_string(vlm_GetFloat(session_, "EyeHeight", 1.675f)));
  return true;
}

void RuntimeSession::End() {
  if (swapChain_ != nullptr) vlm_DestroyTextureSwapChain(session_, swapChain_);
  swapChain_ = nullptr;
  if (session_ != nullptr) {
    vlm_Destroy(session_);
    PrintInfo("session destroyed");
  }
  session_ = nullptr;
  if (initialized_) vlm_Shutdown();
  initialized_ = false;
}

std::vector<std::string> LoadedRuntimeLibraries() {
  const std::string runtimeFile = ToLower(VLM::Loader::RuntimeLibraryFileName(VLM_MAJOR_VERSION));
  std::vector<std::string> runtime;
  for (const std::string& path : Platform::ListProcessModules(Platform::CurrentProcessId()).paths) {
    if (ToLower(std::filesystem::path(path).filename().string()) == runtimeFile) runtime.push_back(path);
  }
  return runtime;
}

}  // namespace SampleApp
