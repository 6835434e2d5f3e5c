// Health checks and timed waits. Every wait is one WaitFor: it checks the application's health and
// its own condition, and sleeps until the event thread changes a watched fact, a recheck of
// something outside the stream is due, or its limit comes; a waiting Certifier takes no processor
// from the application it measures.

#include <algorithm>
#include <chrono>
#include <thread>

#include "certifier/ci/progress_line.h"
#include "certifier/console/output.h"
#include "certifier/validator/validator.h"
#include "platform/termination_watch.h"

namespace TrcValidator {
namespace {

using Clock = FactSignal::Clock;

// Far enough to stand for "no limit", near enough that no clock arithmetic overflows.
constexpr auto kNoLimit = std::chrono::hours(24 * 365);

}  // namespace

void ReportEndedWait(int32_t result, const std::string& awaited) {
  const char* what = result == ResultEventsLost ? "Events were lost"
                     : result == ResultAppQuit  ? "The application quit"
                                                : "The application crashed";
  WriteLine(Console::Err, std::string("ERROR: ") + what + " while waiting for " + awaited + ".");
}

int32_t Validator::WaitFor(const std::function<bool()>& done, const WaitRules& rules) {
  const Clock::time_point deadline = Clock::now() + (rules.limit.count() < 0 ? kNoLimit : rules.limit);
  for (;;) {
    // Noted before the checks: a change after them cuts the sleep short.
    const uint64_t seen = facts.signal.Generation();
    if (rules.conditionFirst && done()) return ResultSuccess;
    if (rules.watchApp) {
      const int32_t poll = PollApp();
      if (poll < 0 && !(rules.letCleanQuitGoOn && poll == ResultAppQuit)) return poll;
    }
    if (!rules.conditionFirst && done()) return ResultSuccess;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return ResultTimeout;
    Clock::time_point wakeAt = deadline;
    if (rules.recheckEvery.count() > 0) wakeAt = std::min(wakeAt, now + rules.recheckEvery);
    facts.signal.WaitForChange(seen, wakeAt);
  }
}

int32_t Validator::PollApp() {
  if (facts.eventsLost) {
    WriteLine(Console::Err, "INTERNAL ERROR: Events Lost");
    return ResultEventsLost;
  }
  if (!app.HasClientProcess()) return ResultSuccess;
  const uint32_t code = facts.exitCode.load();
  if (code == 0) {
    // A wait that lets a clean exit go on checks this on every pass: say it once.
    if (verbose && !quitReported_) WriteLine(Console::Out, "INFO: Application quit with exit code 0");
    quitReported_ = true;
    return ResultAppQuit;
  }
  if (code == Platform::kStillActive) return ResultSuccess;
  WriteLine(Console::Err, "ERROR: Application crashed with exit code " + std::to_string(code));
  return ResultAppCrashed;
}

int32_t Validator::WaitForAppReady() {
  bool sessionConfirmed = false;
  bool appInFront = false;
  const ProgressWait progress("waiting for the application's session", timing.appReadyLimit.count());
  const Clock::time_point start = Clock::now();
  for (;;) {
    const int32_t poll = PollApp();
    if (poll < 0) return poll;
    // An application that ends while starting never comes up: say how it ended, not after 30 s.
    if (const Platform::ChildProcess::Ending ending = app.processInfo.HowItEnded(); ending.ended) {
      WriteLine(Console::Out, ending.bySignal ? "INFO: The application was ended by signal " +
                                                    std::to_string(ending.value) + " (" + Platform::SignalDescription(ending.value) +
                                                    ") while starting"
                                              : "INFO: The application ended with exit status " +
                                                    std::to_string(ending.value) + " while starting");
      WriteLine(Console::Err, appInFront ? "ERROR: Failed to create a session" : "ERROR: Failed to launch the app");
      return ResultAppCrashed;
    }
    if (facts.sessionPid.load() != 0) {
      std::this_thread::sleep_for(timing.sessionConfirm);
      sessionConfirmed = facts.sessionPid.load() != 0;
    } else {
      sessionConfirmed = false;
    }
    if (!appInFront) {
      std::string location;
      hubRemote.GetActualLocation(location);
      if (location == "APP") {
        appInFront = true;
      } else {
        if (location == "HSW") {
          WriteLine(Console::Out, "INFO: Dismissing the health and safety warning");
          hubRemote.PromptResponse();
        }
        std::this_thread::sleep_for(timing.locationPoll);
      }
    }
    if (sessionConfirmed && appInFront) return ResultSuccess;
    if (Clock::now() - start >= timing.appReadyLimit) {
      WriteLine(Console::Err, appInFront ? "ERROR: Failed to create a session" : "ERROR: Failed to launch the app");
      return ResultTimeout;
    }
  }
}

int32_t Validator::WaitWhileRunning(int32_t ms) {
  if (ms <= 0) return ResultSuccess;
  const ProgressWait progress("watching the application", ms);
  const int32_t result = WaitFor([] { return false; }, {.limit = std::chrono::milliseconds(ms)});
  return result == ResultTimeout ? ResultSuccess : result;
}

int32_t Validator::WaitForSessionEnd() {
  const ProgressWait progress("waiting for the application to quit", timing.sessionEndLimit.count());
  return WaitFor([this] { return facts.sessionPid.load() == 0; },
                 {.limit = timing.sessionEndLimit, .letCleanQuitGoOn = true});
}

int32_t Validator::WaitForRecenterHandled() {
  return WaitFor([this] { return !facts.recenterPending.load(); }, {.limit = timing.recenterLimit});
}

int32_t Validator::WaitForSdkVersion() {
  const ProgressWait progress("waiting for the SDK version", timing.sdkVersionLimit.count());
  return WaitFor([this] { return facts.sdkVersion.load() != -1; }, {.limit = timing.sdkVersionLimit});
}

int32_t Validator::WaitForIadResponse() {
  return WaitFor([this] { return facts.iadChanges.TakeBoth(); }, {.limit = timing.iadResponseLimit});
}

}  // namespace TrcValidator
