#pragma once

// Facilities the simulated runtime needs beyond platform/: kept here, in namespace Platform, until
// they move into platform/ proper.

namespace Platform {

// SIGTERM and SIGINT as requests to end: blocked in every thread (call BlockTerminationSignals
// before the first thread starts, so all inherit the mask and no system call of theirs is cut
// short), then taken synchronously by one thread with WaitForTerminationSignal. SIGPIPE is ignored,
// so a write to a closed socket or terminal fails instead of ending the process.
bool BlockTerminationSignals();

// Waits up to `timeoutMs` for SIGTERM or SIGINT; true when one arrived.
bool WaitForTerminationSignal(int timeoutMs);

}  // namespace Platform
