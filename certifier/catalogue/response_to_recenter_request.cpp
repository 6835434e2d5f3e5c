// The application's answer to a recenter request: it must recenter or clear the flag within 1 s.

#include "certifier/catalogue/bodies.h"
#include "certifier/console/output.h"
#include "certifier/validator/validator.h"

namespace TrcValidator {

Verdict TestResponseToRecenterRequest(Validator& v) {
  WriteLine(Console::Out, "INFO: Sending a request to recenter...");
  // Pending before the request goes out, so a fast application's answer cannot be missed.
  v.facts.recenterPending = true;
  v.hubRemote.RequestAppShouldRecenter(v.facts.sessionPid.load());
  if (v.WaitForRecenterHandled() != 0) {
    WriteLine(Console::Err,
              "ERROR: Failed to receive a call for vlm_RecenterTrackingOrigin or vlm_ClearShouldRecenterFlag within " +
                  std::to_string(1) + " second of recentering request");
    return Verdict::Failed;
  }
  WriteLine(Console::Out, "INFO: Application successfully handled the recentering request");
  return Verdict::Passed;
}

}  // namespace TrcValidator
