// The library's start, end, identity, errors and internal entry points.

#include <cstring>
#include <fstream>
#include <string>

#include "libvlm/include/VLM_CAPI_Internal.h"
#include "platform/clock.h"
#include "sim/runtime/export_support.h"

using namespace SimRuntime;
using namespace Sim::Protocol;

namespace {

// Handed out through vlm_Lookup. The switch goes to the service as a plain bool, so any nonzero
// vlmBool enables output, and a refused call returns the service's error code.
vlmResult EnableRealtimeEventOutput(vlmBool enable) {
  std::string text;
  const int64_t rc = RuntimeLink::Instance().Call(kEnableEventOutput, text, std::tie(), enable != vlmFalse);
  return rc == 0 ? vlmSuccess : ServiceFailure(rc, text);
}

// Reads the Linux process status file, where a nonzero TracerPid means a tracer is attached. A
// missing file or line yields false; the offset 10 skips the key, and strtol skips the whitespace
// before the number.
bool UnderDebugger() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
  }
  return false;
}

// "EngineName: ..." and its siblings, one per line; an absent key gives an empty value.
std::string IdentityValue(const std::string& identity, const std::string& key) {
  // Only a line starting with the key and a colon matches, so "EnginePlugin" would not match
  // "EnginePluginName:". The first match wins and leading spaces are dropped, e.g. "EngineVersion:
  // 2" gives "2".
  size_t position = 0;
  while (position < identity.size()) {
    size_t end = identity.find('\n', position);
    if (end == std::string::npos) end = identity.size();
    std::string line = identity.substr(position, end - position);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(key + ":", 0) == 0) {
      const size_t value = line.find_first_not_of(' ', key.size() + 1);
      return value == std::string::npos ? std::string() : line.substr(value);
    }
    position = end + 1;
  }
  return {};
}

}  // namespace

extern "C" {

VLM_EXPORT vlmResult vlm_Initialize(const vlmInitParams* params) {
  std::string text;
  int64_t rc = RuntimeLink::Instance().Connect(text);
  if (rc != 0) return Fail(rc, text);
  // The requested minor version is honoured only when the flag asks for it; otherwise the
  // library's own minor version is sent.
  const bool requestsVersion = params != nullptr && (params->Flags & vlmInit_RequestVersion) != 0;
  const int64_t minor = requestsVersion ? params->RequestedMinorVersion : VLM_MINOR_VERSION;
  const int64_t flags = params != nullptr ? params->Flags : 0;
  rc = RuntimeLink::Instance().Call(kConnect, text, std::tie(), int64_t{VLM_PRODUCT_VERSION},
                                    int64_t{VLM_MAJOR_VERSION}, minor, flags);
  if (rc != 0) {
    // A rejected handshake drops the link, so a later vlm_Initialize starts from scratch.
    RuntimeLink::Instance().Disconnect();
    return Fail(rc, text);
  }
  return vlmSuccess;
}

VLM_EXPORT void vlm_Shutdown(void) {
  RuntimeLink::Instance().Disconnect();
  // Clearing the handles after disconnecting makes every session and swap chain handle invalid.
  Handles::Instance().Clear();
}

VLM_EXPORT const char* vlm_GetVersionString(void) { return "1.13.0 (simulated runtime)"; }

VLM_EXPORT void vlm_GetLastErrorInfo(vlmErrorInfo* errorInfo) {
  if (errorInfo != nullptr) *errorInfo = LastError();
}

VLM_EXPORT vlmResult vlm_Lookup(const char* name, void** slot) {
  if (name == nullptr || slot == nullptr) return Fail(vlmError_InvalidParameter, "vlm_Lookup: null name or slot");
  // Only this one internal name resolves; any other name returns vlmError_LibSymbols without
  // calling Fail.
  if (std::strcmp(name, "vlmi_EnableRealtimeEventOutput") == 0) {
    *slot = reinterpret_cast<void*>(&EnableRealtimeEventOutput);
    return vlmSuccess;
  }
  // Not offered by this runtime: the caller keeps its stub. Not an error of the caller.
  return vlmError_LibSymbols;
}

VLM_EXPORT void vlm_ReportClientInfo(uint32_t compilerVersion, uint32_t, uint32_t, uint32_t, uint32_t,
                                     uint32_t buildNumber) {
  std::string text;
  // Only the compiler version and build number are forwarded, together with whether a debugger is
  // attached. A failure is recorded, but the caller cannot see it in a return value.
  const int64_t rc = RuntimeLink::Instance().Call(kReportClientInfo, text, std::tie(), int64_t{compilerVersion},
                                                  int64_t{buildNumber}, UnderDebugger());
  if (rc != 0) ServiceFailure(rc, text);
}

VLM_EXPORT double vlm_GetTimeInSeconds(void) { return Platform::MonotonicSeconds(); }

VLM_EXPORT int vlm_TraceMessage(int, const char*) { return Unsupported("vlm_TraceMessage"); }

VLM_EXPORT vlmResult vlm_IdentifyClient(const char* identity) {
  if (identity == nullptr) return Fail(vlmError_InvalidParameter, "vlm_IdentifyClient: null identity");
  const std::string text(identity);
  // Each absent key is sent as an empty string, so the service always receives four values.
  std::string error;
  const int64_t rc = RuntimeLink::Instance().Call(
      kIdentifyClient, error, std::tie(), IdentityValue(text, "EngineName"), IdentityValue(text, "EngineVersion"),
      IdentityValue(text, "EnginePluginName"), IdentityValue(text, "EnginePluginVersion"));
  return rc == 0 ? vlmSuccess : ServiceFailure(rc, error);
}

}  // extern "C"
