#include "certifier/validator/operator_input.h"

#include "certifier/ci/progress_line.h"
#include "certifier/console/output.h"
#include "certifier/validator/validator.h"
#include "platform/console_keys.h"
#include "platform/terminal.h"

namespace TrcValidator {

bool OperatorInputEnded() {
  // A terminal is left alone here: its mode is switched only where a prompt reads its keys.
  if (Platform::StandardInputIsTerminal()) return false;
  return Platform::StandardInputKeys().InputEnded();
}

void Validator::EndRunWithoutOperator(const std::string& avoidingOption) {
  WriteLine(Console::Err, "ERROR: Standard input is at end of file, so no operator can answer the prompt; run with " +
                              avoidingOption + " to go without it.");
  // The event thread goes first, so the application is quit with nothing else watching it.
  stopEvents = true;
  if (eventThread.joinable()) eventThread.join();
  ExitRun(1);
}

int32_t Validator::WaitForOperatorKey(Platform::ConsoleKeys& keys, const char* what, bool watchApp,
                                      const std::function<bool()>& pressed) {
  const ProgressWait progress(what, -1);
  const auto done = [&] {
    if (pressed()) return true;
    if (keys.InputEnded()) EndRunWithoutOperator(kAvoidEnterPrompt);
    return false;
  };
  // Keys are not in the event stream: they are looked at again every operatorPoll.
  return WaitFor(done, {.watchApp = watchApp, .conditionFirst = true, .recheckEvery = timing.operatorPoll});
}

}  // namespace TrcValidator
