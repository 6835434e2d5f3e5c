// One test's application: launch, the event thread, the wait for the session and the load, the
// clean-up with its verdict, and the graceful (then forced) quit.

#include <cstdlib>
#include <iostream>
#include <thread>

#include "certifier/operator_input.h"
#include "certifier/output.h"
#include "certifier/progress_line.h"
#include "certifier/run_record.h"
#include "certifier/validator.h"
#include "platform/console_keys.h"

namespace TrcValidator {

int32_t Validator::StartApplication(const std::string& path) {
  int error = 0;
  {
    std::lock_guard<std::mutex> launch(launchLock_);
    processInfo = Platform::ChildProcess();
    processInfo = Platform::ChildProcess::Start(path, error);
  }
  if (error == 0) {
    appStarted = true;
    exitCode = Platform::kStillActive;
    return 0;
  }
  ReportSystemError("ERROR: Could not start the application.", error);
  return error;
}

bool Validator::BeginTest(bool skipLoadWait) {
  {
    std::lock_guard<std::mutex> lock(clientProcessLock_);
    clientProcess_ = Platform::ProcessWatch();  // the previous owner's watch is closed here
  }
  if (!appStarted && StartApplication(applicationPath) != 0) ExitRun(1);

  stopEvents = false;
  eventThread = std::thread(&Validator::EventThreadMain, this);
  hubRemote.SetProximitySensor(true);

  if (WaitForAppReady() != 0) return false;

  if (!OpenClientProcess(sessionPid.load())) {
    ReportSystemError("INTERNAL ERROR: OpenProcess failure.", errno);
    return false;
  }
  if (skipLoadWait) return true;

  if (loadTimeMs == -1) {
    WriteLine(Console::Out, "Advance past any loading screens and press the Enter key to begin testing.");
    Platform::ConsoleKeys& keys = Platform::StandardInputKeys();
    if (WaitForOperatorKey(keys, "waiting for the Enter key", true, [&keys] { return keys.EnterPressed(); }) < 0) {
      return false;
    }
    WriteLine(Console::Out, "INFO: Starting test...");
    return true;
  }
  WriteLine(Console::Out, "INFO: Waiting for the application to run for " + std::to_string(loadTimeMs / 1000) +
                              " seconds before testing begins...");
  return WaitWhileRunning(loadTimeMs) >= 0;
}

void Validator::CleanUpTest() {
  SetFakeIadEnabled(false);
  stopEvents = true;
  if (eventThread.joinable()) eventThread.join();
  if (appStarted) QuitApplication();
  hubRemote.ClearMessages();
}

bool Validator::EndTest(const std::string& name, int32_t failed) {
  WriteLine(Console::Out, "INFO: Cleaning up...");
  CleanUpTest();
  ReportLostEvents();
  if (failed == 1) {
    WriteLine(Console::Out, "Test FAILED\n");
  } else if (failed == 0) {
    WriteLine(Console::Out, "Test PASSED\n");
  }
  results.push_back(TestResult{name, failed});
  return failed == 0;
}

int32_t Validator::QuitApplication() {
  int32_t result = 0;
  const ProgressWait progress("waiting for the application to quit", timing.gracefulQuit.count());
  // The close request goes to the session's client, through the pidfd opened when its session was
  // accepted, so neither a recycled pid nor a bad one can be hit, and only when it is ours; the
  // wait and the forced end apply to the process we launched (usually the same one).
  {
    std::lock_guard<std::mutex> lock(clientProcessLock_);
    RequestCloseOfOwnSessionOwner();
  }
  if (!processInfo.WaitForExit(GracefulQuitMs())) {
    WriteLine(Console::Err, "ERROR: Could not quit application gracefully in 30 seconds, force quitting");
    if (const int error = processInfo.Kill(); error != 0) {
      result = error;
      ReportSystemError("ERROR: TerminateThread failed.", error);
    }
    if (!processInfo.WaitForExit(GracefulQuitMs())) {
      result = ETIMEDOUT;
      ReportSystemError("ERROR: TerminateProcess failed.", ETIMEDOUT);
    }
  }
  {
    std::lock_guard<std::mutex> launch(launchLock_);
    if (processInfo.WaitForExit(0)) {
      processInfo.Reap();
    } else {
      processInfo = Platform::ChildProcess();  // could not be ended: let it go rather than block
    }
  }
  Reset();
  return result;
}

pid_t Validator::RequestCloseOfOwnSessionOwner() {
  if (!processInfo.Valid() || !sessionOwner_.DescendsFrom(processInfo.Pid())) return 0;
  return sessionOwner_.RequestClose() == 0 ? sessionOwner_.Pid() : 0;
}

void Validator::EndOnSignal(int signalNumber) {
  KeepOnlyThisThreadsLines();
  {
    // Never released: the main thread can neither start another application nor reap this one.
    launchLock_.lock();
    pid_t ownerPid = 0;
    {
      std::lock_guard<std::mutex> lock(clientProcessLock_);
      ownerPid = RequestCloseOfOwnSessionOwner();
    }
    if (processInfo.Valid()) {
      if (processInfo.Pid() != ownerPid) processInfo.RequestClose();
      if (!processInfo.WaitForExit(GracefulQuitMs())) {
        WriteLine(Console::Err, "ERROR: Could not quit application gracefully in 30 seconds, force quitting");
        processInfo.Kill();
        processInfo.WaitForExit(GracefulQuitMs());
      }
    }
  }
  FinishRunEarly();  // the status line cleared and, when asked for, the JUnit report
  Platform::RestoreTerminalModes();
  std::cout.flush();
  std::cerr.flush();
  CloseLogFile();
  std::_Exit(128 + signalNumber);
}

}  // namespace TrcValidator
