// One test's application: launch, the event thread, the wait for the session and the load, the
// clean-up with its verdict, and the graceful (then forced) quit.

#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "certifier/ci/per_test_captures.h"
#include "certifier/ci/run_record.h"
#include "certifier/console/output.h"
#include "certifier/validator/operator_input.h"
#include "certifier/validator/validator.h"
#include "platform/console_keys.h"
#include "platform/termination_watch.h"

namespace TrcValidator {

int32_t Validator::StartApplication(const std::string& path) {
  const int32_t error = app.Start(path);
  if (error == 0) facts.exitCode = Platform::kStillActive;
  return error;
}

bool Validator::BeginTest(bool skipLoadWait) {
  app.CloseClientProcess();  // the previous owner's watch is closed here
  if (!app.appStarted && StartApplication(app.applicationPath) != 0) ExitRun(1);

  // The test's capture, when kept, holds everything from before the event thread's first batch.
  if (const std::string capture = BeginTestCapture(); !capture.empty()) NoteRecordedTestCapture(capture);
  stopEvents = false;
  eventThread = std::thread(&Validator::EventThreadMain, this);
  hubRemote.SetProximitySensor(true);

  if (WaitForAppReady() != 0) return false;

  if (!app.OpenClientProcess(facts.sessionPid.load())) {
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
  CountLostEvents();
  if (app.appStarted) QuitApplication();
  hubRemote.ClearMessages();
}

Verdict Validator::EndTest(const std::string& name, Verdict verdict) {
  WriteLine(Console::Out, "INFO: Cleaning up...");
  CleanUpTest();
  ReportLostEvents();
  WriteLine(Console::Out, verdict == Verdict::Failed ? "Test FAILED\n" : "Test PASSED\n");
  results.push_back(TestResult{name, verdict});
  return verdict;
}

int32_t Validator::QuitApplication() {
  const int32_t result = app.Quit();
  Reset();
  return result;
}

void Validator::EndOnSignal(int signalNumber) {
  KeepOnlyThisThreadsLines();
  app.QuitForEarlyEnd();
  // The status line cleared and, when asked for, the JUnit report naming the signal.
  FinishRunEarly("Ended by signal " + std::to_string(signalNumber) + " (" + Platform::SignalDescription(signalNumber) + ")");
  Platform::RestoreTerminalModes();
  std::cout.flush();
  std::cerr.flush();
  CloseLogFile();
  std::_Exit(128 + signalNumber);
}

}  // namespace TrcValidator
