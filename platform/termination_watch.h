#pragma once

// SIGINT, SIGTERM and SIGHUP (on Windows the console's Ctrl-C as SIGINT, Ctrl-Break as SIGBREAK,
// closing, logging off and shutting down as SIGTERM) for a program that ends a run in good order: the handlers only wake a
// watcher thread, which runs the program's own end with the signal's number. Doing the work on a
// thread of its own keeps the handlers async-signal-safe and lets the end wait as long as it must.

#include <functional>
#include <string>

namespace Platform {

// The number a closed output is reported with (SIGPIPE), for the status 128 + it.
int BrokenPipeSignal();

// The system's description of a signal, as shown beside its number: "Terminated" for SIGTERM.
std::string SignalDescription(int signalNumber);

// Installs the handlers and starts the watcher, once per process; later calls do nothing. `end`
// runs on the watcher thread for each signal that arrives. Signals the caller set to be ignored
// stay ignored. SIGPIPE no longer ends the process: a write to a closed pipe fails with EPIPE
// instead (a handler, not "ignored", so programs started later get the default action).
void WatchTerminationSignals(std::function<void(int signalNumber)> end);

// Wakes the watcher as if `signalNumber` had arrived. Any thread; nothing happens before
// WatchTerminationSignals.
void WakeTerminationWatcher(int signalNumber);

}  // namespace Platform
