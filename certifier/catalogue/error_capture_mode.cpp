// The runtime errors the application causes: for 30 s with a load time, or, with the operator, from
// the Enter key to the ESC key while they use the application.

#include "certifier/catalogue/bodies.h"
#include "certifier/console/output.h"
#include "certifier/validator/validator.h"
#include "platform/console_keys.h"

namespace TrcValidator {
namespace {

bool Interactive(const Validator& v) { return v.loadTimeMs == -1; }

}  // namespace

bool PrepareErrorCaptureMode(Validator& v) {
  if (Interactive(v)) {
    Platform::ConsoleKeys& keys = Platform::StandardInputKeys();
    keys.EnterPressed();  // an earlier press does not start the test
    WriteLine(Console::Out,
              "In this test, you can navigate through the application andthe validator will output all the errors it "
              "encounters.\nPress the ESC key to exit the test when done.\nPress the Enter key to start.");
    v.WaitForOperatorKey(keys, "waiting for the Enter key", false, [&keys] { return keys.EnterPressed(); });
  }
  v.facts.reportErrors = true;
  WriteLine(Console::Out, "Listening for errors...");
  return true;
}

Verdict ErrorCaptureMode(Validator& v) {
  if (!Interactive(v)) {
    if (v.WaitWhileRunning(v.timing.errorCapture) != 0) return Verdict::Failed;
  } else {
    // Like every other wait, this one watches the application: a crash ends the test. A clean quit
    // ends the capture as the ESC key would: the errors received until then are judged.
    Platform::ConsoleKeys& keys = Platform::StandardInputKeys();
    const int32_t result =
        v.WaitForOperatorKey(keys, "capturing errors until the ESC key", true, [&keys] { return keys.EscapePressed(); });
    if (result == ResultAppQuit) {
      WriteLine(Console::Out, "INFO: The application quit before the ESC key was pressed.");
    } else if (result < 0) {
      return Verdict::Failed;
    }
  }
  if (v.facts.errorCount.load() > 0) return Verdict::Failed;
  WriteLine(Console::Out, "INFO: No errors received.");
  return Verdict::Passed;
}

}  // namespace TrcValidator
