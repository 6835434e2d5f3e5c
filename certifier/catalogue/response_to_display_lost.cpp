// The application's behaviour while the headset's display is gone and after it returns. The cable
// is switched by the breaker box, or by the operator when asked.

#include "certifier/catalogue/bodies.h"
#include "certifier/ci/progress_line.h"
#include "certifier/console/output.h"
#include "certifier/validator/operator_input.h"
#include "certifier/validator/validator.h"

namespace TrcValidator {
namespace {

constexpr int32_t kMostDisplayLostErrors = 10;

// The HDMI connection: the breaker box, or the operator. False only when the box failed.
bool ConnectHdmi(Validator& v) {
  if (!v.useBreaker) {
    WriteLine(Console::Out, "Please plug the HDMI cable of the headset back in the CPU.");
    return true;
  }
  if (v.breakerBox && v.breakerBox->ConnectHdmi()) return true;
  WriteLine(Console::Err, "INTERNAL ERROR: Could not connect HDMI using breaker box");
  return false;
}

bool DisconnectHdmi(Validator& v) {
  if (!v.useBreaker) {
    WriteLine(Console::Out, "Please unplug the HDMI cable of the headset from the CPU.");
    return true;
  }
  if (v.breakerBox && v.breakerBox->DisconnectHdmi()) return true;
  WriteLine(Console::Err, "INTERNAL ERROR: Could not disconnect HDMI using breaker box");
  return false;
}

enum class CableWait { Changed, TimedOut, AppQuit, AppEnded };

// Waits until displayInterrupted equals `interrupted`. The operator may take as long as they need;
// a breaker box switches in moments, so with the box the wait ends after 30 s, or at once when the
// application ends.
CableWait WaitForCable(Validator& v, bool interrupted) {
  const ProgressWait progress(interrupted ? "waiting for the HDMI cable to be unplugged"
                                          : "waiting for the HDMI cable to be plugged back in",
                              v.useBreaker ? v.timing.cableLimit.count() : -1);
  const auto changed = [&] {
    if (v.facts.displayInterrupted.load() == interrupted) return true;
    if (!v.useBreaker && OperatorInputEnded()) v.EndRunWithoutOperator(kAvoidCablePrompt);
    return false;
  };
  WaitRules rules{.watchApp = false, .conditionFirst = true, .recheckEvery = v.timing.operatorPoll};
  if (v.useBreaker) rules = {.limit = v.timing.cableLimit, .conditionFirst = true};
  switch (const int32_t result = v.WaitFor(changed, rules)) {
    case ResultSuccess:
      return CableWait::Changed;
    case ResultTimeout:
      WriteLine(Console::Err, std::string("ERROR: The display did not report the HDMI cable ") +
                                  (interrupted ? "unplugged" : "plugged back in") + " within 30 seconds.");
      return CableWait::TimedOut;
    default:
      return result == ResultAppQuit ? CableWait::AppQuit : CableWait::AppEnded;
  }
}

}  // namespace

Verdict TestResponseToDisplayLost(Validator& v) {
  if (!DisconnectHdmi(v)) return Verdict::Failed;
  if (const CableWait unplugged = WaitForCable(v, true); unplugged != CableWait::Changed) {
    ConnectHdmi(v);
    // An application that quits cleanly as the display goes gives the accepted answer, even when
    // it is quicker than the unplug event.
    return unplugged == CableWait::AppQuit ? Verdict::Passed : Verdict::Failed;
  }

  WriteLine(Console::Out, "INFO: Checking if the application is submitting frames...");
  v.facts.displayLostCount = 0;
  if (const int32_t result = v.WaitWhileRunning(v.timing.window); result != 0) {
    ConnectHdmi(v);
    // Quitting cleanly while the display is gone is an accepted answer.
    return result == ResultAppQuit ? Verdict::Passed : Verdict::Failed;
  }
  WriteLine(Console::Out, "INFO: Num display lost errors " + std::to_string(v.facts.displayLostCount.load()));
  if (v.facts.displayLostCount.load() > kMostDisplayLostErrors) {
    ConnectHdmi(v);
    return Verdict::Failed;
  }

  if (!ConnectHdmi(v)) return Verdict::Failed;
  if (WaitForCable(v, false) != CableWait::Changed) return Verdict::Failed;

  v.hubRemote.RequestLocation("APP");
  v.hubRemote.SetProximitySensor(true);
  WriteLine(Console::Out, "INFO: Checking if the application is submitting frames...");
  v.facts.framesSubmitted = 0;
  if (v.WaitWhileRunning(v.timing.window) != 0) return Verdict::Failed;
  WriteLine(Console::Out,
            "INFO: Number of frames submitted after recovering from display lost " + std::to_string(v.facts.framesSubmitted.load()));
  if (v.facts.framesSubmitted.load() == 0) {
    WriteLine(Console::Err, "ERROR: The application did not submit frames after recovering from display lost");
    return Verdict::Failed;
  }
  return Verdict::Passed;
}

}  // namespace TrcValidator
