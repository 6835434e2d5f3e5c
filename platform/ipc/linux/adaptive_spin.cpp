#include "platform/ipc/adaptive_spin.h"

#include <sched.h>
#include <time.h>

namespace Platform {

int64_t AdaptiveSpin::NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);  // a vDSO call: no system call
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

void AdaptiveSpin::Yield() { sched_yield(); }

}  // namespace Platform
