// Arbitrary batches of realtime event records through the event rules (Validator::OnEvents). A
// session of process 4100 is being watched, so the per-session rules are reached; no home framework
// listens, so no other session is ever accepted.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "certifier/validator/validator.h"
#include "telemetry/telemetry_event.h"
#include "tests/certifier/hub_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A short response time-out and no reconnection pause: the session rule asks the absent framework.
  static TrcValidator::Validator validator(CertifierTesting::WithHubLimits(1, 0));
  using VLM::Telemetry::TelemetryEvent;
  std::vector<TelemetryEvent> events(size / sizeof(TelemetryEvent) + 1);
  std::memcpy(events.data(), data, size);
  std::vector<const TelemetryEvent*> batch;
  for (const TelemetryEvent& event : events) batch.push_back(&event);
  validator.facts.sessionPid = 4100;
  validator.OnEvents(batch.data(), static_cast<int32_t>(batch.size()));
  validator.Reset();
  return 0;
}
