#include <cstdlib>
#include <string>

#include "certifier/console/termination_signals.h"
#include "certifier/entry.h"
#include "certifier/validator/validator.h"
#include "platform/process_tree.h"

namespace {

// The run's limits. The test build of Certifier (certifier_scaled_timing) shortens them by the
// factor in VLM_TIMING_SCALE (above 0, at most 1), so that its fault cases end sooner; Certifier
// itself never reads that variable.
TrcValidator::CertifierTiming RunTiming() {
#ifdef VLM_TIMING_SCALE_FROM_ENV
  if (const char* text = std::getenv("VLM_TIMING_SCALE"); text != nullptr) {
    char* end = nullptr;
    const double factor = std::strtod(text, &end);
    if (end != text && *end == '\0' && factor > 0.0 && factor <= 1.0) return TrcValidator::CertifierTiming().ScaledBy(factor);
  }
#endif
  return TrcValidator::CertifierTiming();
}

// The run's single record, constructed before the entry runs.
TrcValidator::Validator g_validator(RunTiming());

}  // namespace

int main(int argc, char** argv) {
  // Every process an application under test starts stays within reach, to be ended with it. A
  // system that refuses leaves only the application itself to end, as before.
  Platform::AdoptOrphans();
  TrcValidator::WatchTerminationSignals([](int signalNumber) { g_validator.EndOnSignal(signalNumber); });
  const int status = TrcValidator::RunCertifier(g_validator, argc, argv);
  // A signal's end that has begun finishes (and ends the process) before exit() tears down the run.
  TrcValidator::ClaimRunEnd();
  return status;
}
