// The application's answer to a quit request: it must destroy its session within 30 s.

#include "certifier/catalogue/bodies.h"
#include "certifier/console/output.h"
#include "certifier/validator/validator.h"

namespace TrcValidator {

Verdict TestAppShouldQuit(Validator& v) {
  v.facts.reportErrors = true;
  WriteLine(Console::Out, "INFO: Sending a request to quit...");
  v.hubRemote.RequestLocation("APP_CLOSE");
  v.hubRemote.PromptResponse();
  if (v.WaitForSessionEnd() != 0) {
    WriteLine(Console::Err, "ERROR: Failed to receive a call for vlm_Destroy on attempt to quit in " + std::to_string(30) +
                                " seconds");
    return Verdict::Failed;
  }
  WriteLine(Console::Out, "INFO: Application successfully called vlm_Destroy on request to quit");
  return Verdict::Passed;
}

}  // namespace TrcValidator
