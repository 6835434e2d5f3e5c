#pragma once

// SIGINT, SIGTERM and SIGHUP during a run: the handler only wakes a watcher thread, which then ends
// the run the way an early end does (see Validator::EndOnSignal). Doing the work on a thread of its
// own keeps the handler async-signal-safe and lets the quit wait as long as it must.

#include <functional>

namespace TrcValidator {

// Installs the handlers and starts the watcher, once per process; later calls do nothing. `end`
// runs on the watcher thread with the first signal that arrives, after ClaimRunEnd, and must not
// return. Signals the caller set to be ignored stay ignored. SIGPIPE no longer ends the process:
// a write to a closed pipe fails instead, and the console output reports it (EndRunOnClosedOutput).
void WatchTerminationSignals(std::function<void(int signalNumber)> end);

// Standard output or error was closed by its reader (a `| head`, a log collector gone): the run
// ends as on SIGTERM, with SIGPIPE's number, so the application is quit and the report written
// rather than the process dying mid-run. Any thread; nothing happens before the watcher runs, and
// only the first end counts.
void EndRunOnClosedOutput();

// Taken by whichever ends the process first: the watcher before it ends the run on a signal, the
// main thread before it returns from main, an early end before it exits. Never released, so the
// other waits here for ever: a signal's end never runs beside exit()'s destructors, and the run
// never ends twice. Usable until the process is gone (the lock is never destroyed).
void ClaimRunEnd();

}  // namespace TrcValidator
