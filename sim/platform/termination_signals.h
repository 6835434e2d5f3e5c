#pragma once

// Facilities the simulated runtime needs beyond platform/: kept here, in namespace Platform, until
// they move into platform/ proper. Each has a Linux side in linux/ and a Windows side in windows/.

namespace Platform {

// Requests to end, taken synchronously by one thread with WaitForTerminationSignal.
//   Linux: SIGTERM and SIGINT, blocked in every thread (call BlockTerminationSignals before the
//   first thread starts, so all inherit the mask and no system call of theirs is cut short); SIGPIPE
//   is ignored, so a write to a closed socket or terminal fails instead of ending the process.
//   Windows: the console's control events (Ctrl+C, Ctrl+Break, its window closing, log-off, shut
//   down), taken by a handler that only passes them on.
bool BlockTerminationSignals();

// Waits up to `timeoutMs` for a request to end; true when one arrived.
bool WaitForTerminationSignal(int timeoutMs);

}  // namespace Platform
