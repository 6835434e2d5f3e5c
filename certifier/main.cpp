#include "certifier/entry.h"
#include "certifier/termination_signals.h"
#include "certifier/validator.h"

namespace {

// The run's single record, constructed before the entry runs.
TrcValidator::Validator g_validator;

}  // namespace

int main(int argc, char** argv) {
  TrcValidator::WatchTerminationSignals([](int signalNumber) { g_validator.EndOnSignal(signalNumber); });
  const int status = TrcValidator::RunCertifier(g_validator, argc, argv);
  // A signal's end that has begun finishes (and ends the process) before exit() tears down the run.
  TrcValidator::ClaimRunEnd();
  return status;
}
