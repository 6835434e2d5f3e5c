// Commits while the home application has the focus: the application must not commit then.

#include <chrono>

#include "certifier/catalogue/bodies.h"
#include "certifier/ci/progress_line.h"
#include "certifier/console/output.h"
#include "certifier/validator/validator.h"

namespace TrcValidator {

Verdict TestSubmitFramesWhenNotVisible(Validator& v) {
  std::string location;
  v.hubRemote.GetActualLocation(location);
  WriteLine(Console::Out, "INFO: Switching away to UM...");
  v.hubRemote.RequestLocation("UM");
  // The framework is awaited while the application lives, and for 30 s at the most. Its location
  // is not in the event stream: it is asked again once per poll interval.
  {
    const ProgressWait progress("waiting for the home application to take the focus",
                                v.timing.outcomeLimit.count());
    auto nextAsk = std::chrono::steady_clock::now() + v.timing.locationPoll;
    const auto inFocus = [&] {
      if (location == "UM") return true;
      if (std::chrono::steady_clock::now() < nextAsk) return false;
      v.hubRemote.GetActualLocation(location);
      nextAsk = std::chrono::steady_clock::now() + v.timing.locationPoll;
      return location == "UM";
    };
    const int32_t result = v.WaitFor(
        inFocus, {.limit = v.timing.outcomeLimit, .conditionFirst = true, .recheckEvery = v.timing.locationPoll});
    if (result == ResultTimeout) {
      WriteLine(Console::Err, "ERROR: The home application did not report the location UM within 30 seconds.");
      return Verdict::Failed;
    }
    if (result != ResultSuccess) {
      ReportEndedWait(result, "the home application to take the focus");
      return Verdict::Failed;
    }
  }

  v.facts.commits.Clear();
  if (v.WaitWhileRunning(v.timing.window) != 0) return Verdict::Failed;
  PrintCommitCounts(v);
  if (v.facts.CommitsNotVisible() > 0) {
    WriteLine(Console::Err,
              "ERROR: Committed a texture swap chain (called vlm_CommitTextureSwapChain) when application not visible");
    return Verdict::Failed;
  }
  return Verdict::Passed;
}

}  // namespace TrcValidator
