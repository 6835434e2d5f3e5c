// The mismatched-adapter check, the prohibited-property watch and the interactive error capture.

#include "certifier/catalogue/catalogue_tests.h"
#include "certifier/operator_input.h"
#include "certifier/output.h"
#include "certifier/progress_line.h"
#include "certifier/validator.h"
#include "libvlm/include/VLM_CAPI.h"
#include "platform/console_keys.h"
#include "platform/display_adapters.h"

namespace TrcValidator {
namespace {

// Waits for a key the operator presses; `pressed` reports and forgets a press. Without an operator
// (standard input at its end) the run ends instead of waiting for ever. With `watchApp`, an
// application that ends ends the wait (the result is below zero).
template <typename Pressed>
int32_t WaitForKey(Validator& v, Platform::ConsoleKeys& keys, const char* what, bool watchApp, Pressed pressed) {
  // The progress display lives for the whole wait and goes away when the function returns.
  const ProgressWait progress(what, -1);
  // The condition is true once the key was pressed. Otherwise, if standard input has ended, the
  // run is ended through EndRunWithoutOperator instead of being polled again.
  const auto done = [&] {
    if (pressed()) return true;
    if (keys.InputEnded()) v.EndRunWithoutOperator(kAvoidEnterPrompt);
    return false;
  };
  // The condition is checked before waiting and again at every operatorPoll interval. watchApp is
  // passed through, so only a watching wait can end with a result below zero.
  return v.WaitFor(done, {.watchApp = watchApp, .conditionFirst = true, .recheckEvery = v.timing.operatorPoll});
}

}  // namespace

bool TestMismatchedAdapters(Validator& v) {
  const std::string name = "TestMismatchedAdapters";
  WriteLine(Console::Out, "Starting " + name);

  // Only the first adapter, index 0, is compared with the headset's LUID.
  const Platform::DisplayAdapter first = Platform::EnumDisplayAdapter(0);
  if (!first.Ok()) {
    WriteLine(Console::Err,
              "INTERNAL ERROR: Could not enumerate display adapters.DXGI_ERROR " + std::to_string(first.ResultCode()));
    return false;
  }

  vlmSession session = nullptr;
  vlmGraphicsLuid headset{};
  // The session exists only to learn the headset's LUID and is destroyed at once. A negative
  // result means failure, and the runtime's error details are added to the message.
  if (vlm_Create(&session, &headset) < 0) {
    std::string message = "ERROR: Could not create a session to find the HMD LUID.\n";
    AppendRuntimeErrorInfo(message);
    WriteLine(Console::Err, message);
    return false;
  }
  vlm_Destroy(session);

  // If both halves of the LUID match, the headset is on the first adapter. The test then returns
  // before BeginTest, so no verdict is recorded.
  if (first.luid.lowPart == headset.LowPart && first.luid.highPart == headset.HighPart) {
    WriteLine(Console::Out,
              "This test can only be run on machines with at least two display adapters. Please plug in the Naviro "
              "into a different display adapter in which the monitor is not plugged into.\n");
    return false;
  }

  // A failed BeginTest, or any nonzero result from the wait, fails the test with 1.
  if (!v.BeginTest(true)) return v.EndTest(name, 1);
  if (v.WaitWhileRunning(v.timing.adapterRun) != 0) return v.EndTest(name, 1);
  // The test passes only if the application submitted at least one frame during the run.
  if (v.framesSubmitted.load() == 0) {
    WriteLine(Console::Err, "ERROR: The application is not submitting frames");
    return v.EndTest(name, 1);
  }
  return v.EndTest(name, 0);
}

bool TestPropertyAccess(Validator& v) {
  const std::string name = "TestPropertyAccess";
  WriteLine(Console::Out, "Starting " + name);
  if (!v.BeginTest(false)) return v.EndTest(name, 1);

  WriteLine(Console::Out, "INFO: Listening for property access violations for 30 seconds...");
  if (v.WaitWhileRunning(v.timing.propertyWatch) != 0) return v.EndTest(name, 1);
  // The watch's length is set by timing.propertyWatch.
  const std::vector<std::string> prohibited = v.ProhibitedProperties();
  // An empty list passes. Otherwise each prohibited property is written on its own line to
  // standard error, followed by a blank line, and the test fails.
  if (prohibited.empty()) return v.EndTest(name, 0);
  WriteLine(Console::Err, "ERROR: The application is accessing the following prohibited properties -");
  for (const std::string& property : prohibited) WriteLine(Console::Err, property);
  WriteLine(Console::Err, "");
  return v.EndTest(name, 1);
}

bool ErrorCaptureMode(Validator& v) {
  const std::string name = "ErrorCaptureMode";
  WriteLine(Console::Out, "Starting " + name);
  // A loadTimeMs of −1 selects interactive mode. Otherwise keys stays null and is only used in the
  // interactive branches.
  const bool interactive = v.loadTimeMs == -1;
  Platform::ConsoleKeys* keys = interactive ? &Platform::StandardInputKeys() : nullptr;
  if (interactive) {
    // EnterPressed reports and forgets a press, so this call throws away any earlier one.
    keys->EnterPressed();  // an earlier press does not start the test
    WriteLine(Console::Out,
              "In this test, you can navigate through the application andthe validator will output all the errors it "
              "encounters.\nPress the ESC key to exit the test when done.\nPress the Enter key to start.");
    // The result is not checked: this wait does not watch the application, so it only returns once
    // Enter was pressed.
    WaitForKey(v, *keys, "waiting for the Enter key", false, [keys] { return keys->EnterPressed(); });
  }
  // Set before BeginTest so that errors from the session's start are reported too.
  v.reportErrors = true;
  WriteLine(Console::Out, "Listening for errors...");
  if (!v.BeginTest(true)) return v.EndTest(name, 1);

  if (!interactive) {
    if (v.WaitWhileRunning(v.timing.errorCapture) != 0) return v.EndTest(name, 1);
  } else if (WaitForKey(v, *keys, "capturing errors until the ESC key", true, [keys] { return keys->EscapePressed(); }) < 0) {
    // Like every other wait, this one watches the application: a crash ends the test.
    return v.EndTest(name, 1);
  }
  // Any error counted during the capture fails the test.
  if (v.errorCount.load() > 0) return v.EndTest(name, 1);
  WriteLine(Console::Out, "INFO: No errors received.");
  return v.EndTest(name, 0);
}

}  // namespace TrcValidator
