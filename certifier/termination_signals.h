#pragma once

// SIGINT, SIGTERM and SIGHUP during a run: the handler only wakes a watcher thread, which then ends
// the run the way an early end does (see Validator::EndOnSignal). Doing the work on a thread of its
// own keeps the handler async-signal-safe and lets the quit wait as long as it must.

#include <functional>

namespace TrcValidator {

// Installs the handlers and starts the watcher, once per process; later calls do nothing. `end`
// runs on the watcher thread with the first signal that arrives and must not return.
void WatchTerminationSignals(std::function<void(int signalNumber)> end);

}  // namespace TrcValidator
