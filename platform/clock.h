#pragma once

namespace Platform {

// Seconds on the monotonic clock that every process of the runtime shares (CLOCK_MONOTONIC), so
// event times taken in one process compare with "now" in another. Stands in for the performance
// counter divided by its frequency.
double MonotonicSeconds();

// Milliseconds on the same clock, truncated; for the waits that count whole milliseconds.
long long MonotonicMilliseconds();

}  // namespace Platform
