// The application's answers to a recenter request and to a quit request.

#include "certifier/catalogue/catalogue_tests.h"
#include "certifier/output.h"
#include "certifier/validator.h"

namespace TrcValidator {

// The request carries the session's process id. Any nonzero result from WaitForRecenterHandled
// fails the test, with a message naming 1 second.
bool TestResponseToRecenterRequest(Validator& v) {
  const std::string name = "TestResponseToRecenterRequest";
  WriteLine(Console::Out, "Starting " + name);
  if (!v.BeginTest(false)) return v.EndTest(name, 1);

  WriteLine(Console::Out, "INFO: Sending a request to recenter...");
  // Pending before the request goes out, so a fast application's answer cannot be missed.
  v.recenterPending = true;
  v.hubRemote.RequestAppShouldRecenter(v.sessionPid.load());
  if (v.WaitForRecenterHandled() != 0) {
    WriteLine(Console::Err,
              "ERROR: Failed to receive a call for vlm_RecenterTrackingOrigin or vlm_ClearShouldRecenterFlag within " +
                  std::to_string(1) + " second of recentering request");
    return v.EndTest(name, 1);
  }
  WriteLine(Console::Out, "INFO: Application successfully handled the recentering request");
  return v.EndTest(name, 0);
}

// The quit is asked for with the location "APP_CLOSE" followed by PromptResponse. The test passes
// only when WaitForSessionEnd returns 0.
bool TestAppShouldQuit(Validator& v) {
  const std::string name = "TestAppShouldQuit";
  WriteLine(Console::Out, "Starting " + name);
  if (!v.BeginTest(false)) return v.EndTest(name, 1);

  // Set before the request, so errors raised while the application shuts down are reported.
  v.reportErrors = true;
  WriteLine(Console::Out, "INFO: Sending a request to quit...");
  v.hubRemote.RequestLocation("APP_CLOSE");
  v.hubRemote.PromptResponse();
  if (v.WaitForSessionEnd() != 0) {
    // The text names 30 seconds; the limit itself lies in WaitForSessionEnd.
    WriteLine(Console::Err, "ERROR: Failed to receive a call for vlm_Destroy on attempt to quit in " + std::to_string(30) +
                                " seconds");
    return v.EndTest(name, 1);
  }
  WriteLine(Console::Out, "INFO: Application successfully called vlm_Destroy on request to quit");
  return v.EndTest(name, 0);
}

}  // namespace TrcValidator
