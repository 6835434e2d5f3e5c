// The frame of a Certifier run: bring the runtime up, print the summary, tear everything down.

#include "certifier/output.h"
#include "certifier/validator.h"
#include "libvlm/src/vlm_capishim.h"

namespace TrcValidator {

// Initialises the runtime, then binds its internal entry points; either failure writes the
// runtime's last error code and text to stderr and returns vlmError_InitializeFailed.
int32_t Validator::InitializeRuntime() {
  if (vlm_Initialize(nullptr) != 0) {
    std::string message = "ERROR: Unable to initialize LibVLM\n";
    AppendRuntimeErrorInfo(message);
    WriteLine(Console::Err, message);
    return vlmError_InitializeFailed;
  }
  if (BindInternalEntryPoints() != 0) {
    std::string message = "ERROR: Failed to initialize libVLM extensions\n";
    AppendRuntimeErrorInfo(message);
    WriteLine(Console::Err, message);
    return vlmError_InitializeFailed;
  }
  return 0;
}

int32_t Validator::Initialize() {
  const int32_t result = InitializeRuntime();
  // Reset runs only when runtime initialisation did not return a negative result.
  if (result < 0) return result;
  Reset();
  return result;
}

void Validator::PrintSummary() const {
  // With no recorded results nothing is printed, not even the heading.
  if (results.empty()) return;
  WriteLine(Console::Out, "Summary:");
  for (const TestResult& entry : results) {
    // Any nonzero result prints Failed, not only 1.
    WriteLine(Console::Out, entry.name + ": " + (entry.result != 0 ? "Failed" : "Passed"));
  }
}

int32_t Validator::Shutdown() {
  // A failure here is reported, but the runtime is still shut down and the log closed; the
  // returned value is this call's result.
  const int32_t result = vlmi_EnableRealtimeEventOutput(0);
  if (result != 0) {
    std::string message = "ERROR: Failed to terminate realtime event output\n";
    AppendRuntimeErrorInfo(message);
    WriteLine(Console::Err, message);
  }
  vlm_Shutdown();
  CloseLogFile();
  return result;
}

}  // namespace TrcValidator
