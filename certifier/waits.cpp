// Health checks and timed waits: each wait polls the application's health and its own condition,
// the condition before the time limit, and pauses about 1 ms per pass so that it does not take a
// processor away from the application it measures.

#include <chrono>
#include <cstring>
#include <thread>

#include "certifier/output.h"
#include "certifier/progress_line.h"
#include "certifier/validator.h"

namespace TrcValidator {
namespace {

constexpr long long kAppReadyLimitMs = 30000;
constexpr long long kSessionEndLimitMs = 30000;
constexpr long long kRecenterLimitMs = 1000;
constexpr long long kSdkVersionLimitMs = 4999;  // the wait ends once more than this has passed
constexpr long long kIadResponseLimitMs = 1000;

void PauseBetweenPolls() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Whole milliseconds since `start`, the difference truncated.
long long ElapsedMs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Polls until `condition` holds (0), PollApp reports a problem (its result) or `timedOut(elapsed)`
// says the limit has passed (ResultTimeout). `ignoreQuit` lets an application that exits cleanly
// keep the wait going.
template <typename Condition, typename TimedOut>
int32_t PollUntil(Validator& validator, Condition condition, TimedOut timedOut, bool ignoreQuit = false) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const int32_t poll = validator.PollApp();
    if (poll < 0 && !(ignoreQuit && poll == ResultAppQuit)) return poll;
    if (condition()) return ResultSuccess;
    if (timedOut(ElapsedMs(start))) return ResultTimeout;
    PauseBetweenPolls();
  }
}

}  // namespace

int32_t Validator::PollApp() {
  if (eventsLost) {
    WriteLine(Console::Err, "INTERNAL ERROR: Events Lost");
    return ResultEventsLost;
  }
  if (!HasClientProcess()) return ResultSuccess;
  const uint32_t code = exitCode.load();
  if (code == 0) {
    // A wait that lets a clean exit go on polls this every millisecond: say it once.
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
  const ProgressWait progress("waiting for the application's session", kAppReadyLimitMs);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const int32_t poll = PollApp();
    if (poll < 0) return poll;
    // An application that ends while starting never comes up: say how it ended, not after 30 s.
    if (const Platform::ChildProcess::Ending ending = processInfo.HowItEnded(); ending.ended) {
      WriteLine(Console::Out, ending.bySignal ? "INFO: The application was ended by signal " +
                                                    std::to_string(ending.value) + " (" + strsignal(ending.value) +
                                                    ") while starting"
                                              : "INFO: The application ended with exit status " +
                                                    std::to_string(ending.value) + " while starting");
      WriteLine(Console::Err, appInFront ? "ERROR: Failed to create a session" : "ERROR: Failed to launch the app");
      return ResultAppCrashed;
    }
    if (sessionPid.load() != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      sessionConfirmed = sessionPid.load() != 0;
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
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      }
    }
    if (sessionConfirmed && appInFront) return ResultSuccess;
    if (ElapsedMs(start) >= kAppReadyLimitMs) {
      WriteLine(Console::Err, appInFront ? "ERROR: Failed to create a session" : "ERROR: Failed to launch the app");
      return ResultTimeout;
    }
  }
}

int32_t Validator::WaitWhileRunning(int32_t ms) {
  if (ms <= 0) return ResultSuccess;
  const ProgressWait progress("watching the application", ms);
  const int32_t result = PollUntil(
      *this, [] { return false; }, [ms](long long elapsed) { return elapsed >= ms; });
  return result == ResultTimeout ? ResultSuccess : result;
}

int32_t Validator::WaitForSessionEnd() {
  const ProgressWait progress("waiting for the application to quit", kSessionEndLimitMs);
  return PollUntil(
      *this, [this] { return sessionPid.load() == 0; },
      [](long long elapsed) { return elapsed >= kSessionEndLimitMs; }, /*ignoreQuit=*/true);
}

int32_t Validator::WaitForRecenterHandled() {
  return PollUntil(
      *this, [this] { return !recenterPending.load(); }, [](long long elapsed) { return elapsed >= kRecenterLimitMs; });
}

int32_t Validator::WaitForSdkVersion() {
  const ProgressWait progress("waiting for the SDK version", kSdkVersionLimitMs + 1);
  return PollUntil(
      *this, [this] { return sdkVersion.load() != -1; }, [](long long elapsed) { return elapsed > kSdkVersionLimitMs; });
}

int32_t Validator::WaitForIadResponse() {
  return PollUntil(
      *this,
      [this] {
        if (!eyeOffsetChanged.load() || !renderPoseChanged.load()) return false;
        eyeOffsetChanged = false;
        renderPoseChanged = false;
        return true;
      },
      [](long long elapsed) { return elapsed >= kIadResponseLimitMs; });
}

}  // namespace TrcValidator
