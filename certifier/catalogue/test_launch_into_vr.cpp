// The first frame: how soon after the session it comes, and that it holds a layer that is not
// locked to the head.

#include <chrono>
#include <optional>

#include "certifier/catalogue/catalogue_tests.h"
#include "certifier/output.h"
#include "certifier/progress_line.h"
#include "certifier/validator.h"

namespace TrcValidator {
Verdict TestLaunchIntoVR(Validator& v) {
  // The first frame is awaited while the application lives, and for 30 s at the most. Its layers
  // record follows it in the stream; a runtime that sends none is given one poll interval.
  {
    const ProgressWait progress("waiting for the first frame", v.timing.outcomeLimit.count());
    std::optional<std::chrono::steady_clock::time_point> firstFrameSeen;
    const auto firstFrameComplete = [&] {
      if (v.facts.firstFrameDelay.load() == -1.0) return false;
      if (v.facts.firstLayersChecked.load()) return true;
      const auto now = std::chrono::steady_clock::now();
      if (!firstFrameSeen) firstFrameSeen = now;
      return now - *firstFrameSeen >= v.timing.firstLayersGrace;
    };
    const int32_t result = v.WaitFor(firstFrameComplete, {.limit = v.timing.outcomeLimit,
                                                          .conditionFirst = true,
                                                          .recheckEvery = v.timing.firstLayersGrace});
    if (result == ResultTimeout) {
      WriteLine(Console::Err, "ERROR: The application did not submit a frame within 30 seconds.");
      return Verdict::Failed;
    }
    if (result != ResultSuccess) {
      WriteLine(Console::Err, "ERROR: The application ended before it submitted its first frame.");
      return Verdict::Failed;
    }
  }
  const double delay = v.facts.firstFrameDelay.load();
  WriteLine(Console::Out, "INFO: Time taken to submit the first frame: " + FormatFixed(delay) + " seconds");

  Verdict verdict = Verdict::Passed;
  if (delay > v.maxTimeToFrame) {
    WriteLine(Console::Err, "ERROR: The application took too long to submit the first frame.");
    verdict = Verdict::Failed;
  }
  if (!v.facts.nonHeadLockedLayerSeen.load()) {
    WriteLine(Console::Err,
              "ERROR: The application did not submit a non head-locked layer in the first vlm_SubmitFrame call");
    verdict = Verdict::Failed;
  }
  return verdict;
}

}  // namespace TrcValidator
