#pragma once

// The sample application's hold on the runtime: the runtime initialised through the loader, the
// engine identified, one session and one swap chain. Releasing it destroys the swap chain and the
// session and shuts the runtime down, in that order, so every way out of the program that runs
// destructors ends the session cleanly.

#include <string>
#include <vector>

#include "libvlm/include/VLM_CAPI.h"

namespace SampleApp {

// The identification the program gives the runtime (vlm_IdentifyClient).
inline constexpr const char* kEngineIdentity =
    "EngineName: VelmorSampleEngine\n"
    "EngineVersion: 1.13.0\n"
    "EnginePluginName: vlm-sample-app\n"
    "EnginePluginVersion: 1.0.0";

// hostile-strings: an identification and a property name that would retitle and clear a terminal
// printed raw, and start a forged line. Each value fits the 20 bytes an event record holds.
inline constexpr const char* kHostileEngineIdentity =
    "EngineName: Evil\x1b]0;t\x07\x1b[2J\rfake\n"
    "EngineVersion: 1.13.0\x1b[31m\n"
    "EnginePluginName: vlm-sample-app\xc2\x9b" "31m\n"
    "EnginePluginVersion: 1.0.0";
inline constexpr const char* kHostilePropertyName = "Hostile\x1b]0;retitled\x07\x1b[2J";

struct RuntimeStartOptions {
  bool requestOldSdk = false;  // old-sdk: ask for SDK 1.0
  bool hostileIdentity = false;  // hostile-strings: identify with kHostileEngineIdentity
  bool invisible = false;      // shows nothing in the headset, so it never comes to the front
};

class RuntimeSession {
 public:
  RuntimeSession() = default;
  ~RuntimeSession();
  RuntimeSession(const RuntimeSession&) = delete;
  RuntimeSession& operator=(const RuntimeSession&) = delete;

  // Initialises the runtime, identifies the engine, creates the session and its swap chain. A
  // failure is printed with the runtime's last error; what was set up is released again.
  bool Start(const RuntimeStartOptions& options);

  // Destroys the swap chain and the session and shuts the runtime down; again does nothing.
  void End();

  vlmSession Session() const { return session_; }
  vlmTextureSwapChain SwapChain() const { return swapChain_; }
  const vlmFovPort& EyeFov(int eye) const { return eyeFov_[eye]; }
  const vlmSizei& EyeTextureSize() const { return eyeTextureSize_; }

 private:
  bool initialized_ = false;
  vlmSession session_ = nullptr;
  vlmTextureSwapChain swapChain_ = nullptr;
  vlmFovPort eyeFov_[vlmEye_Count] = {};
  vlmSizei eyeTextureSize_ = {};
};

// The paths from which this process has the runtime client library (libvlmrt64_1.so, on Windows
// libvlmrt64_1.dll, any letter case) mapped, read from its own module list the way Certifier
// reads it.
std::vector<std::string> LoadedRuntimeLibraries();

}  // namespace SampleApp
