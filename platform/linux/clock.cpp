/*
 * Reads the monotonic clock, which wall-clock changes do not move, as seconds with a nanosecond
 * fraction or as whole milliseconds, the rest truncated.
 */
#include "platform/clock.h"

#include <time.h>

namespace Platform {

double MonotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

long long MonotonicMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace Platform
