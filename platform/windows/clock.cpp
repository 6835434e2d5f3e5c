#include "platform/clock.h"

#include "platform/windows/win32.h"

namespace Platform {
namespace {

// Fixed at boot; read once.
LONGLONG CounterFrequency() {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER value{};
    QueryPerformanceFrequency(&value);
    return value.QuadPart;
  }();
  return frequency;
}

LONGLONG Counter() {
  LARGE_INTEGER value{};
  QueryPerformanceCounter(&value);
  return value.QuadPart;
}

}  // namespace

double MonotonicSeconds() { return static_cast<double>(Counter()) / static_cast<double>(CounterFrequency()); }

long long MonotonicMilliseconds() {
  const LONGLONG counter = Counter();
  const LONGLONG frequency = CounterFrequency();
  // Whole seconds and the rest apart, so counter * 1000 cannot overflow.
  return (counter / frequency) * 1000 + (counter % frequency) * 1000 / frequency;
}

}  // namespace Platform
