#include "certifier/entry.h"
#include "certifier/termination_signals.h"
#include "certifier/validator.h"

namespace {

// The run's single record, constructed before the entry runs.
TrcValidator::Validator g_validator;

}  // namespace

int main(int argc, char** argv) {
  TrcValidator::WatchTerminationSignals([](int signalNumber) { g_validator.EndOnSignal(signalNumber); });
  return TrcValidator::RunCertifier(g_validator, argc, argv);
}
