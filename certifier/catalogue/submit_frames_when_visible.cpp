// Commits while the application is visible: it must commit its swap chains.

#include "certifier/catalogue/bodies.h"
#include "certifier/console/output.h"
#include "certifier/validator/validator.h"

namespace TrcValidator {

// Shared with TestSubmitFramesWhenNotVisible.
void PrintCommitCounts(const Validator& v) {
  WriteLine(Console::Out, "INFO: Number of texture swap chains committed when visible " + std::to_string(v.facts.CommitsVisible()));
  WriteLine(Console::Out,
            "INFO: Number of texture swap chains committed when not visible " + std::to_string(v.facts.CommitsNotVisible()));
}

Verdict TestSubmitFramesWhenVisible(Validator& v) {
  v.hubRemote.SetProximitySensor(true);
  v.facts.commits.Clear();
  if (v.WaitWhileRunning(v.timing.window) != 0) return Verdict::Failed;
  v.hubRemote.SetProximitySensor(false);
  PrintCommitCounts(v);
  if (v.facts.CommitsVisible() == 0) {
    WriteLine(Console::Err, "ERROR: The application did not commit any texture swap chains");
    return Verdict::Failed;
  }
  return Verdict::Passed;
}

}  // namespace TrcValidator
