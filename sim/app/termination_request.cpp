#include "sim/app/termination_request.h"

#include <atomic>
#include <csignal>

namespace SampleApp {
namespace {

// Written by the signal handler, read by the frame loop on the same thread. A lock-free atomic is
// the one shared object a handler may touch; no other data travels with the flag, so its own
// ordering is enough.
std::atomic<bool> g_terminationRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void OnTerminationSignal(int) { g_terminationRequested.store(true); }

}  // namespace

bool WatchTerminationRequests(bool ignoreSigterm) {
  const bool term = std::signal(SIGTERM, ignoreSigterm ? SIG_IGN : OnTerminationSignal) != SIG_ERR;
  const bool interrupt = std::signal(SIGINT, OnTerminationSignal) != SIG_ERR;
  return term && interrupt;
}

bool TerminationRequested() { return g_terminationRequested.load(); }

}  // namespace SampleApp
