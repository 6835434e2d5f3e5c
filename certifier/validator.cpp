#include "certifier/validator.h"

#include <cstdlib>
#include <iostream>

#include "certifier/output.h"
#include "certifier/run_record.h"
#include "certifier/termination_signals.h"
#include "libvlm/include/VLM_CAPI.h"
#include "platform/console_keys.h"

namespace TrcValidator {

Validator::Validator(HubOptions hubOptions, CertifierTiming limits) : timing(limits), hubRemote(hubOptions) { Reset(); }

Validator::~Validator() {
  stopEvents = true;
  if (eventThread.joinable()) eventThread.join();
}

void Validator::Reset() {
  stopEvents = false;
  renderDescCalls.Clear();
  for (auto& eye : eyeOffsets) eye[0] = eye[1] = eye[2] = 0.0f;
  iadChanges.Clear();
  lastLayerPoseValue = 0.0f;
  displayInterrupted = false;
  eventsLost = false;
  appStarted = false;
  {
    std::lock_guard<std::mutex> lock(clientProcessLock_);
    clientProcess_ = Platform::ProcessWatch();
    sessionOwner_ = Platform::ProcessWatch();
  }
  exitCode = Platform::kStillActive;
  quitReported_ = false;
  sessionCreatedTime = -1.0;
  firstFrameDelay = -1.0;
  sessionPid = 0;
  sessionStatus.visible = false;
  sessionStatus.hmdPresent = false;
  sessionStatus.hmdMounted = false;
  sessionStatus.displayLost = false;
  sessionStatus.shouldQuit = false;
  sessionStatus.shouldRecenter = false;
  commits.Clear();
  framesSubmitted = 0;
  recenterPending = false;
  sdkVersion = -1;
  reportClientInfo = false;
  reportErrors = false;
  errorCount = 0;
  firstLayersChecked = false;
  nonHeadLockedLayerSeen = false;
}

void Validator::SetLoadTime(int32_t ms) {
  if (ms < -1) {
    WriteLine(Console::Out, "INFO: Invalid load_time_ms argument. Setting it to 0.");
    loadTimeMs = 0;
    return;
  }
  loadTimeMs = ms;
}

void Validator::SetApplicationPath(const std::string& path) { applicationPath = path; }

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

std::vector<std::string> Validator::ProhibitedProperties() const {
  std::lock_guard<std::mutex> lock(prohibitedLock_);
  return prohibitedProperties_;
}

bool Validator::HasClientProcess() const {
  std::lock_guard<std::mutex> lock(clientProcessLock_);
  return clientProcess_.Valid();
}

Platform::ModuleList Validator::SessionOwnerModules() const {
  std::lock_guard<std::mutex> lock(clientProcessLock_);
  if (clientProcess_.Valid()) return Platform::ListProcessModules(clientProcess_.Pid(), clientProcess_.Fd());
  return Platform::ListProcessModules(static_cast<int>(sessionPid.load()));
}

bool Validator::OpenClientProcess(uint64_t pid) {
  std::lock_guard<std::mutex> lock(clientProcessLock_);
  clientProcess_ = Platform::ProcessWatch();
  clientProcess_ = Platform::ProcessWatch::Open(static_cast<pid_t>(pid));
  return clientProcess_.Valid();
}

void Validator::ExitRun(int status) {
  if (appStarted) QuitApplication();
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
