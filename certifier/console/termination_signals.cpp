/*
 * Routes the run's ends through one lock that is never released: a signal's callback claims it
 * before ending the run, and a closed output only wakes the watcher.
 */
#include "certifier/console/termination_signals.h"

#include <mutex>
#include <utility>

#include "platform/termination_watch.h"

namespace TrcValidator {

void ClaimRunEnd() {
  static std::mutex* const runEnd = new std::mutex;  // never destroyed: see the header
  runEnd->lock();
}

void EndRunOnClosedOutput() { Platform::WakeTerminationWatcher(Platform::BrokenPipeSignal()); }

void WatchTerminationSignals(std::function<void(int signalNumber)> end) {
  Platform::WatchTerminationSignals([end = std::move(end)](int signalNumber) {
    ClaimRunEnd();
    end(signalNumber);
  });
}

}  // namespace TrcValidator
