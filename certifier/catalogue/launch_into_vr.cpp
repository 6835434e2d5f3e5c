// The first frame: how soon after the session it comes, and that it holds a layer that is not
// locked to the head.

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "certifier/catalogue/bodies.h"
#include "certifier/ci/progress_line.h"
#include "certifier/console/output.h"
#include "certifier/validator/validator.h"

namespace TrcValidator {
namespace {

// The seconds the time-out's text names unless --max_time_to_frame allows longer.
constexpr std::chrono::seconds kNamedOutcomeLimit{30};

}  // namespace

Verdict TestLaunchIntoVR(Validator& v) {
  // The first frame is awaited while the application lives, for 30 s, or for as long as
  // --max_time_to_frame allows a frame to take: a frame the option accepts is never cut off. Its
  // layers record follows it in the stream; a runtime that sends none is given one poll interval.
  const auto allowed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(v.maxTimeToFrame)) +
      v.timing.firstLayersGrace;
  const auto limit = std::max(v.timing.outcomeLimit, allowed);
  const auto namedLimit = std::max(kNamedOutcomeLimit, std::chrono::ceil<std::chrono::seconds>(allowed));
  {
    const ProgressWait progress("waiting for the first frame", limit.count());
    std::optional<std::chrono::steady_clock::time_point> firstFrameSeen;
    const auto firstFrameComplete = [&] {
      if (v.facts.firstFrameDelay.load() == -1.0) return false;
      if (v.facts.firstLayersChecked.load()) return true;
      const auto now = std::chrono::steady_clock::now();
      if (!firstFrameSeen) firstFrameSeen = now;
      return now - *firstFrameSeen >= v.timing.firstLayersGrace;
    };
    const int32_t result = v.WaitFor(firstFrameComplete, {.limit = limit,
                                                          .conditionFirst = true,
                                                          .recheckEvery = v.timing.firstLayersGrace});
    if (result == ResultTimeout) {
      WriteLine(Console::Err, "ERROR: The application did not submit a frame within " +
                                  std::to_string(namedLimit.count()) + " seconds.");
      return Verdict::Failed;
    }
    if (result != ResultSuccess) {
      ReportEndedWait(result, "the first frame");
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
