#include "certifier/validator/tested_application.h"

#include <cerrno>

#include "certifier/ci/progress_line.h"
#include "certifier/console/output.h"
#include "platform/process_tree.h"

namespace TrcValidator {

int32_t ApplicationUnderTest::Start(const std::string& path) {
  int error = 0;
  {
    std::lock_guard<std::mutex> launch(launchLock_);
    processInfo = Platform::ChildProcess();
    processInfo = Platform::ChildProcess::Start(path, error);
  }
  if (error == 0) {
    appStarted = true;
    return 0;
  }
  ReportSystemError("ERROR: Could not start the application.", error);
  return error;
}

int32_t ApplicationUnderTest::Quit() {
  const ProgressWait progress("waiting for the application to quit", gracefulQuit_.count());
  // The close request goes to the session's client, through the pidfd opened when its session was
  // accepted, so neither a recycled pid nor a bad one can be hit, and only when it is ours; the
  // wait and the forced end apply to the process we launched (usually the same one).
  {
    std::lock_guard<std::mutex> lock(clientProcessLock_);
    RequestCloseOfOwnSessionOwner();
  }
  const int32_t result = WaitThenForce(true);
  {
    std::lock_guard<std::mutex> launch(launchLock_);
    if (processInfo.WaitForExit(0)) {
      processInfo.Reap();
    } else {
      processInfo = Platform::ChildProcess();  // could not be ended: let it go rather than block
    }
    // Whatever the application started and left running goes with it: nothing of this test may
    // outlive it, hold our output open, or disturb the next test.
    Platform::EndAllChildren(GracefulQuitMs());
  }
  appStarted = false;
  ForgetOwners();
  return result;
}

void ApplicationUnderTest::QuitForEarlyEnd() {
  launchLock_.lock();  // never released: the process ends after this
  pid_t ownerPid = 0;
  {
    std::lock_guard<std::mutex> lock(clientProcessLock_);
    ownerPid = RequestCloseOfOwnSessionOwner();
  }
  if (!processInfo.Valid()) return;
  if (processInfo.Pid() != ownerPid) processInfo.RequestClose();
  WaitThenForce(false);
  Platform::EndAllChildren(GracefulQuitMs());
}

int32_t ApplicationUnderTest::WaitThenForce(bool reportErrors) {
  if (processInfo.WaitForExit(GracefulQuitMs())) return 0;
  WriteLine(Console::Err, "ERROR: Could not quit application gracefully in 30 seconds, force quitting");
  int32_t result = 0;
  if (const int error = processInfo.Kill(); error != 0) {
    result = error;
    if (reportErrors) ReportSystemError("ERROR: TerminateThread failed.", error);
  }
  if (!processInfo.WaitForExit(GracefulQuitMs())) {
    result = ETIMEDOUT;
    if (reportErrors) ReportSystemError("ERROR: TerminateProcess failed.", ETIMEDOUT);
  }
  return result;
}

pid_t ApplicationUnderTest::RequestCloseOfOwnSessionOwner() {
  if (!processInfo.Valid() || !sessionOwner_.DescendsFrom(processInfo.Pid())) return 0;
  return sessionOwner_.RequestClose() == 0 ? sessionOwner_.Pid() : 0;
}

void ApplicationUnderTest::ForgetOwners() {
  std::lock_guard<std::mutex> lock(clientProcessLock_);
  clientProcess_ = Platform::ProcessWatch();
  sessionOwner_ = Platform::ProcessWatch();
}

bool ApplicationUnderTest::OpenClientProcess(uint64_t pid) {
  std::lock_guard<std::mutex> lock(clientProcessLock_);
  clientProcess_ = Platform::ProcessWatch();
  clientProcess_ = Platform::ProcessWatch::Open(static_cast<pid_t>(pid));
  return clientProcess_.Valid();
}

void ApplicationUnderTest::CloseClientProcess() {
  std::lock_guard<std::mutex> lock(clientProcessLock_);
  clientProcess_ = Platform::ProcessWatch();
}

bool ApplicationUnderTest::HasClientProcess() const {
  std::lock_guard<std::mutex> lock(clientProcessLock_);
  return clientProcess_.Valid();
}

Platform::ModuleList ApplicationUnderTest::SessionOwnerModules(uint64_t fallbackPid) const {
  std::lock_guard<std::mutex> lock(clientProcessLock_);
  if (clientProcess_.Valid()) return Platform::ListProcessModules(clientProcess_.Pid(), clientProcess_.Fd());
  return Platform::ListProcessModules(static_cast<int>(fallbackPid));
}

void ApplicationUnderTest::AcceptSessionOwner(uint64_t pid) {
  // Opened outside the lock: the main thread may be reading the client process meanwhile.
  Platform::ProcessWatch owner = Platform::ProcessWatch::Open(static_cast<pid_t>(pid));
  std::lock_guard<std::mutex> lock(clientProcessLock_);
  sessionOwner_ = std::move(owner);
}

ApplicationUnderTest::ExitCodeRead ApplicationUnderTest::ReadClientExitCode(uint32_t& code) const {
  std::lock_guard<std::mutex> lock(clientProcessLock_);
  if (!clientProcess_.Valid()) return ExitCodeRead::kNoOwner;
  return clientProcess_.ExitCode(code) ? ExitCodeRead::kRead : ExitCodeRead::kFailed;
}

bool ApplicationUnderTest::IsLaunchedProcess(uint64_t pid) const {
  return processInfo.Valid() && pid == static_cast<uint64_t>(processInfo.Pid());
}

}  // namespace TrcValidator
