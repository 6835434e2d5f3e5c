// Frame submission: time to the first frame and its layers, commits while visible and while not.

#include <chrono>
#include <cstdio>
#include <optional>

#include "certifier/catalogue/catalogue_tests.h"
#include "certifier/output.h"
#include "certifier/progress_line.h"
#include "certifier/validator.h"

namespace TrcValidator {
namespace {

// Formats with printf's %f, so six digits follow the point: 1.5 becomes "1.500000".
std::string Seconds(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

// Both counters are printed whichever one the calling test judges, so the log shows the other case
// too.
void PrintCommitCounts(const Validator& v) {
  WriteLine(Console::Out, "INFO: Number of texture swap chains committed when visible " + std::to_string(v.CommitsVisible()));
  WriteLine(Console::Out,
            "INFO: Number of texture swap chains committed when not visible " + std::to_string(v.CommitsNotVisible()));
}

}  // namespace

// The two checks after the wait both run even when the first fails, so each problem is reported.
// Failed stays 0 or 1 and is handed to EndTest.
bool TestLaunchIntoVR(Validator& v) {
  const std::string name = "TestLaunchIntoVR";
  WriteLine(Console::Out, "Starting " + name);
  if (!v.BeginTest(true)) return v.EndTest(name, 1);

  // The first frame is awaited while the application lives, and for 30 s at the most. Its layers
  // record follows it in the stream; a runtime that sends none is given one poll interval.
  {
    const ProgressWait progress("waiting for the first frame", v.timing.outcomeLimit.count());
    std::optional<std::chrono::steady_clock::time_point> firstFrameSeen;
    // False while firstFrameDelay still holds -1, its value before any frame. After that, true
    // once the layers record has been checked, or once firstLayersGrace has passed since the first
    // call that saw the frame. The grace clock starts on that call, not at the frame itself.
    const auto firstFrameComplete = [&] {
      if (v.firstFrameDelay.load() == -1.0) return false;
      if (v.firstLayersChecked.load()) return true;
      const auto now = std::chrono::steady_clock::now();
      if (!firstFrameSeen) firstFrameSeen = now;
      return now - *firstFrameSeen >= v.timing.firstLayersGrace;
    };
    // recheckEvery runs the condition again after each grace interval, so the grace can expire
    // even when no further event arrives.
    const int32_t result = v.WaitFor(firstFrameComplete, {.limit = v.timing.outcomeLimit,
                                                          .conditionFirst = true,
                                                          .recheckEvery = v.timing.firstLayersGrace});
    // The text names 30 seconds; the wait itself is bounded by timing.outcomeLimit.
    if (result == ResultTimeout) {
      WriteLine(Console::Err, "ERROR: The application did not submit a frame within 30 seconds.");
      return v.EndTest(name, 1);
    }
    // Any result other than success or time-out is reported as the application having ended.
    if (result != ResultSuccess) {
      WriteLine(Console::Err, "ERROR: The application ended before it submitted its first frame.");
      return v.EndTest(name, 1);
    }
  }
  const double delay = v.firstFrameDelay.load();
  WriteLine(Console::Out, "INFO: Time taken to submit the first frame: " + Seconds(delay) + " seconds");

  int failed = 0;
  // The comparison is strict, so a delay equal to maxTimeToFrame passes.
  if (delay > v.maxTimeToFrame) {
    WriteLine(Console::Err, "ERROR: The application took too long to submit the first frame.");
    failed = 1;
  }
  // When the grace ran out with no layers record, this flag is still false and this error is
  // reported.
  if (!v.nonHeadLockedLayerSeen.load()) {
    WriteLine(Console::Err,
              "ERROR: The application did not submit a non head-locked layer in the first vlm_SubmitFrame call");
    failed = 1;
  }
  return v.EndTest(name, failed);
}

// Commits are cleared while the proximity sensor reads true, so only commits made in the window
// count. The sensor is set false again before the counts are printed.
bool TestSubmitFramesWhenVisible(Validator& v) {
  const std::string name = "TestSubmitFramesWhenVisible";
  WriteLine(Console::Out, "Starting " + name);
  if (!v.BeginTest(false)) return v.EndTest(name, 1);
  v.hubRemote.SetProximitySensor(true);
  v.commits.Clear();
  if (v.WaitWhileRunning(v.timing.window) != 0) return v.EndTest(name, 1);
  v.hubRemote.SetProximitySensor(false);
  PrintCommitCounts(v);
  // Only the visible count is judged here; at least one visible commit passes.
  if (v.CommitsVisible() == 0) {
    WriteLine(Console::Err, "ERROR: The application did not commit any texture swap chains");
    return v.EndTest(name, 1);
  }
  return v.EndTest(name, 0);
}

bool TestSubmitFramesWhenNotVisible(Validator& v) {
  const std::string name = "TestSubmitFramesWhenNotVisible";
  WriteLine(Console::Out, "Starting " + name);
  if (!v.BeginTest(false)) return v.EndTest(name, 1);

  // Filled with the location before the switch. If that is already "UM", the wait below ends on
  // its first check.
  std::string location;
  v.hubRemote.GetActualLocation(location);
  WriteLine(Console::Out, "INFO: Switching away to UM...");
  v.hubRemote.RequestLocation("UM");
  // The framework is awaited while the application lives, and for 30 s at the most. Its location
  // is not in the event stream: it is asked again once per poll interval.
  {
    const ProgressWait progress("waiting for the home application to take the focus",
                                v.timing.outcomeLimit.count());
    // The first re-query is one poll interval away, so the hub is not asked again right after the
    // request.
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
      return v.EndTest(name, 1);
    }
    if (result != ResultSuccess) {
      WriteLine(Console::Err, "ERROR: The application ended while the home application was taking the focus.");
      return v.EndTest(name, 1);
    }
  }

  // Cleared only after the focus has moved, so commits made during the switch are not counted.
  v.commits.Clear();
  if (v.WaitWhileRunning(v.timing.window) != 0) return v.EndTest(name, 1);
  PrintCommitCounts(v);
  // A single commit while not visible fails the test.
  if (v.CommitsNotVisible() > 0) {
    WriteLine(Console::Err,
              "ERROR: Committed a texture swap chain (called vlm_CommitTextureSwapChain) when application not visible");
    return v.EndTest(name, 1);
  }
  return v.EndTest(name, 0);
}

}  // namespace TrcValidator
