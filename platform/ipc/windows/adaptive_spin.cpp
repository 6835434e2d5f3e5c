#include "platform/ipc/adaptive_spin.h"

#include "platform/windows/win32.h"

namespace Platform {

int64_t AdaptiveSpin::NowNs() {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER value{};
    QueryPerformanceFrequency(&value);
    return value.QuadPart;
  }();
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  // Whole seconds and the rest apart, so the product cannot overflow.
  return (counter.QuadPart / frequency) * 1000000000 + (counter.QuadPart % frequency) * 1000000000 / frequency;
}

void AdaptiveSpin::Yield() { SwitchToThread(); }

}  // namespace Platform
