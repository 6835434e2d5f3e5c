// The frame of a Certifier run: bring the runtime and the event stream up, print the summary,
// tear everything down.

#include <utility>

#include "certifier/console/output.h"
#include "certifier/validator/validator.h"
#include "libvlm/include/VLM_InternalEntryPoints.h"
#include "telemetry/stream_constants.h"

namespace TrcValidator {

int32_t Validator::InitializeRuntime() {
  if (vlm_Initialize(nullptr) != 0) {
    ReportRuntimeError("ERROR: Unable to initialize LibVLM");
    return vlmError_InitializeFailed;
  }
  if (BindInternalEntryPoints() != 0) {
    ReportRuntimeError("ERROR: Failed to initialize libVLM extensions");
    return vlmError_InitializeFailed;
  }
  return 0;
}

int32_t Validator::BeginRealtimeEvents() {
  const int32_t result = vlmi_EnableRealtimeEventOutput(1);
  if (result != 0) {
    ReportRuntimeError("ERROR: Failed to begin realtime event output");
    return result;
  }
  eventStream = std::make_unique<VLM::Telemetry::EventStreamClient>(VLM::Telemetry::kCertifierConsumerWait);
  if (!eventStream->Connect()) {
    WriteLine(Console::Err, "ERROR: Failed to connect to remote listener");
    return vlmError_InitializeFailed;
  }
  // An application started before the service takes this reader on would create its session
  // unseen. A service with nothing to publish yet sends nothing: the run then goes on regardless.
  eventStream->WaitUntilReceiving(timing.streamStartLimit);
  return 0;
}

void Validator::NoteLostEventsBaseline() {
  if (eventStream) eventsLostBaseline.store(static_cast<int64_t>(eventStream->Counters().dropped));
}

void Validator::CountLostEvents() {
  const int64_t baseline = eventsLostBaseline.exchange(-1);
  if (!eventStream || baseline < 0) return;
  eventsLostInTest_ += static_cast<int64_t>(eventStream->Counters().dropped) - baseline;
}

void Validator::ReportLostEvents() {
  const int64_t lost = std::exchange(eventsLostInTest_, 0);
  if (lost > 0) WriteLine(Console::Out, "WARNING: " + std::to_string(lost) + " events were lost");
}

int32_t Validator::Initialize() {
  int32_t result = InitializeRuntime();
  if (result < 0) return result;
  result = BeginRealtimeEvents();
  if (result < 0) return result;
  if (useBreaker) {
    breakerBox = FindBreakerBox(timing.breakerExchangeLimit);
    if (!breakerBox) {
      WriteLine(Console::Err, "ERROR: Unable to set up breaker box, will not use breaker box for tests.");
      useBreaker = false;
    }
  }
  Reset();
  return result;
}

void Validator::PrintSummary() const {
  if (results.empty()) return;
  WriteLine(Console::Out, "Summary:");
  for (const TestResult& entry : results) {
    WriteLine(Console::Out, entry.name + ": " + (entry.verdict == Verdict::Failed ? "Failed" : "Passed"));
  }
}

int32_t Validator::Shutdown() {
  eventStream.reset();  // closes the connection and joins its receive thread
  const int32_t result = vlmi_EnableRealtimeEventOutput(0);
  if (result != 0) {
    ReportRuntimeError("ERROR: Failed to terminate realtime event output");
  }
  vlm_Shutdown();
  if (app.appStarted) QuitApplication();
  CloseLogFile();
  breakerBox.reset();
  return result;
}

}  // namespace TrcValidator
