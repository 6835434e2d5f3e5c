/*
 * On Linux, blocks SIGTERM and SIGINT in the calling thread and ignores SIGPIPE, so one thread can
 * later take a pending request synchronously with sigtimedwait instead of through a handler.
 */
#include "sim/platform/termination_signals.h"

#include <signal.h>
#include <time.h>

#include <cerrno>

namespace Platform {
namespace {

sigset_t TerminationSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

bool BlockTerminationSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  const sigset_t set = TerminationSet();
  return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

bool WaitForTerminationSignal(int timeoutMs) {
  const sigset_t set = TerminationSet();
  // For 2500 ms this gives 2 s and 500000000 ns.
  timespec timeout{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
  for (;;) {
    // After EINTR the wait starts again with the same full timeout.
    const int signal = sigtimedwait(&set, nullptr, &timeout);
    if (signal > 0) return true;
    if (errno != EINTR) return false;  // EAGAIN: the time passed
  }
}

}  // namespace Platform
