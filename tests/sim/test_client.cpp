// A small application on the runtime loader for the simulated runtime's tests. It runs the steps
// given as arguments, in order, and prints "pid=<its pid>" first and "<step>=<result>" after each:
//   init                 vlm_Initialize with default parameters
//   init-minor=N         vlm_Initialize asking for SDK minor version N
//   frequent-self        makes itself the process of the per-frame events ("FrequentTelEventPid")
//   watch-events         binds the internal entry points and switches realtime event output on
//   create               vlm_Create
//   frames=N             N frames: status, both render descriptions, a commit and a submission
//   identify=A,B,C,D     vlm_IdentifyClient with engine name, version, plugin name, plugin version
//   wait-quit=MS         polls the session status until should-quit (or MS pass), then vlm_Destroy
//   sleep=MS
//   destroy              vlm_Destroy
//   shutdown             vlm_Shutdown
//   kill                 ends itself with SIGKILL, as a crash would
// Exit status 0 when every step succeeded, 1 otherwise.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "libvlm/include/VLM_CAPI.h"
#include "libvlm/src/vlm_capishim.h"
#include "platform/ipc/peer_watch.h"

namespace {

vlmSession g_session = nullptr;
vlmTextureSwapChain g_chain = nullptr;

int Frames(int count) {
  if (g_chain == nullptr) {
    vlmTextureSwapChainDesc desc{};
    desc.Width = 1024;
    desc.Height = 1024;
    desc.ArraySize = desc.MipLevels = desc.SampleCount = 1;
    const int rc = vlm_CreateTextureSwapChainGL(g_session, &desc, &g_chain);
    if (rc != 0) return rc;
  }
  const vlmHmdDesc hmd = vlm_GetHmdDesc(g_session);
  for (int frame = 0; frame < count; ++frame) {
    vlmSessionStatus status{};
    if (int rc = vlm_GetSessionStatus(g_session, &status); rc != 0) return rc;
    vlmLayerEyeFov layer{};
    layer.Header.Type = vlmLayerType_EyeFov;
    for (int eye = 0; eye < 2; ++eye) {
      const vlmEyeRenderDesc render = vlm_GetRenderDesc(g_session, static_cast<vlmEyeType>(eye), hmd.DefaultEyeFov[eye]);
      layer.RenderPose[eye] = render.HmdToEyePose;
      layer.Fov[eye] = render.Fov;
    }
    layer.ColorTexture[0] = g_chain;
    layer.SensorSampleTime = vlm_GetTimeInSeconds();
    if (int rc = vlm_CommitTextureSwapChain(g_session, g_chain); rc != 0) return rc;
    const vlmLayerHeader* layers[] = {&layer.Header};
    if (int rc = vlm_SubmitFrame(g_session, frame, nullptr, layers, 1); rc != 0) return rc;
  }
  return 0;
}

int WaitQuit(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    vlmSessionStatus status{};
    if (int rc = vlm_GetSessionStatus(g_session, &status); rc != 0) return rc;
    if (status.ShouldQuit) {
      vlm_Destroy(g_session);
      g_session = nullptr;
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

int Run(const std::string& step) {
  const size_t equals = step.find('=');
  const std::string name = step.substr(0, equals);
  const std::string value = equals == std::string::npos ? "" : step.substr(equals + 1);
  if (name == "init") return vlm_Initialize(nullptr);
  if (name == "init-minor") {
    vlmInitParams params{};
    params.Flags = vlmInit_RequestVersion;
    params.RequestedMinorVersion = static_cast<uint32_t>(std::stoul(value));
    return vlm_Initialize(&params);
  }
  if (name == "frequent-self") {
    return vlm_SetInt(nullptr, "FrequentTelEventPid", static_cast<int>(Platform::CurrentProcessId())) ? 0 : -1;
  }
  if (name == "watch-events") {
    if (int rc = BindInternalEntryPoints(); rc != 0) return rc;
    return vlmi_EnableRealtimeEventOutput(1);
  }
  if (name == "create") {
    vlmGraphicsLuid luid{};
    const int rc = vlm_Create(&g_session, &luid);
    std::printf("luid=%d:%u\n", luid.HighPart, luid.LowPart);
    return rc;
  }
  if (name == "frames") return Frames(std::stoi(value));
  if (name == "identify") {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t comma; (comma = value.find(',', start)) != std::string::npos; start = comma + 1) {
      parts.push_back(value.substr(start, comma - start));
    }
    parts.push_back(value.substr(start));
    parts.resize(4);
    const std::string identity = "EngineName: " + parts[0] + "\nEngineVersion: " + parts[1] +
                                 "\nEnginePluginName: " + parts[2] + "\nEnginePluginVersion: " + parts[3] + "\n";
    return vlm_IdentifyClient(identity.c_str());
  }
  if (name == "wait-quit") return WaitQuit(std::stoi(value));
  if (name == "sleep") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(value)));
    return 0;
  }
  if (name == "destroy") {
    vlm_Destroy(g_session);
    g_session = nullptr;
    return 0;
  }
  if (name == "shutdown") {
    vlm_Shutdown();
    return 0;
  }
  if (name == "kill") {
    std::fflush(stdout);
    std::raise(SIGKILL);
  }
  std::fprintf(stderr, "unknown step: %s\n", step.c_str());
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("pid=%u\n", Platform::CurrentProcessId());
  std::fflush(stdout);
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    const int rc = Run(argv[i]);
    std::printf("%s=%d\n", argv[i], rc);
    std::fflush(stdout);
    if (rc != 0) {
      vlmErrorInfo error{};
      vlm_GetLastErrorInfo(&error);
      std::fprintf(stderr, "%s failed: %d %s\n", argv[i], error.Result, error.ErrorString);
      failed = 1;
      break;
    }
  }
  return failed;
}
