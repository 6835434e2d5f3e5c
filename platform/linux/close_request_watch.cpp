#include "platform/close_request_watch.h"

#include <atomic>
#include <csignal>

namespace Platform {
namespace {

// Written by the signal handler, read by the program's loop. A lock-free atomic is the one shared
// object a handler may touch; no other data travels with the flag, so its own ordering is enough.
std::atomic<bool> g_closeRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void OnCloseSignal(int) { g_closeRequested.store(true); }

}  // namespace

// Linux programs have no window to close: SIGTERM stands in for the close message.
struct CloseRequestWatch::Window {};

CloseRequestWatch::CloseRequestWatch() = default;
CloseRequestWatch::~CloseRequestWatch() = default;

bool CloseRequestWatch::Start(const CloseRequestOptions& options, std::string& error) {
  const bool term = std::signal(SIGTERM, options.ignoreClose ? SIG_IGN : OnCloseSignal) != SIG_ERR;
  const bool interrupt = std::signal(SIGINT, OnCloseSignal) != SIG_ERR;
  if (!term || !interrupt) error = "cannot install the SIGTERM and SIGINT handlers";
  return term && interrupt;
}

bool CloseRequestWatch::Requested() const { return g_closeRequested.load(); }

}  // namespace Platform
