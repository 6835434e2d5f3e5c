#include "certifier/validator/validator.h"

#include <cstdlib>
#include <iostream>

#include "certifier/ci/run_record.h"
#include "certifier/console/output.h"
#include "certifier/console/termination_signals.h"
#include "libvlm/include/VLM_CAPI.h"
#include "platform/console_keys.h"

namespace TrcValidator {

Validator::Validator(CertifierTiming limits)
    : timing(limits),
      app(limits.gracefulQuit),
      hubRemote(HubOptions{static_cast<uint32_t>(limits.hubResponseLimit.count()),
                           static_cast<uint32_t>(limits.hubReconnectDelay.count())}) {
  Reset();
}

Validator::~Validator() {
  stopEvents = true;
  if (eventThread.joinable()) eventThread.join();
}

void Validator::Reset() {
  stopEvents = false;
  facts.Reset();
  app.appStarted = false;
  app.ForgetOwners();
  quitReported_ = false;
}

void Validator::SetLoadTime(int32_t ms) {
  if (ms < -1) {
    WriteLine(Console::Out, "INFO: Invalid load_time_ms argument. Setting it to 0.");
    loadTimeMs = 0;
    return;
  }
  loadTimeMs = ms;
}

void Validator::SetApplicationPath(const std::string& path) { app.applicationPath = path; }

bool Validator::SetFakeIadEnabled(bool enable) {
  const bool ok = vlm_SetBool(nullptr, "FakeIADEnabled", enable ? vlmTrue : vlmFalse) != vlmFalse;
  if (!ok) {
    ReportRuntimeError(std::string("INTERNAL ERROR: Failed to ") + (enable ? "enable" : "disable") + " fake IAD");
  }
  return ok;
}

bool Validator::SetFakeIad(float value) {
  const bool ok = vlm_SetFloat(nullptr, "FakeIAD", value) != vlmFalse;
  if (!ok) {
    ReportRuntimeError("INTERNAL ERROR: Failed to set fake IAD");
  }
  return ok;
}

void Validator::ExitRun(int status) {
  if (app.appStarted) QuitApplication();
  ClaimRunEnd();  // a signal's end that has begun wins; none starts from here on
  FinishRunEarly();  // the status line cleared and, when asked for, the JUnit report with the reason
  // May run on the event thread: end at once rather than run the static destructors, which would
  // have this thread join itself. The lines written so far are flushed first.
  std::cout.flush();
  std::cerr.flush();
  CloseLogFile();
  Platform::RestoreTerminalModes();  // the static destructor that would do it does not run
  std::_Exit(status);
}

}  // namespace TrcValidator
