#include "platform/ending_signal_guard.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <system_error>

#include "platform/console_keys.h"

namespace Platform {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

// The handler's view of the armed guard. Written by the main thread (Arm, Disarm) while the
// handlers are not installed or before they are removed, read by the handler: lock-free atomics.
std::atomic<int> gWakeFd{-1};
// Signals received since Arm; the handler counts, so the second one knows it is the second.
std::atomic<int> gReceived{0};
// Handlers between loading gWakeFd and their write, on any thread; Disarm waits for none before
// it closes the pipe, so a handler never writes into a descriptor that has been reused.
std::atomic<int> gInHandler{0};

static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

constexpr unsigned char kStopWatcher = 0;

void EndWith(int signal) {
  // The line editor may have the terminal in its own mode; the process ends without its cleanup.
  RestoreTerminalModes();
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

}  // namespace

struct EndingSignalGuard::Handlers {
  struct sigaction previous[kSignalCount] = {};
  bool installed[kSignalCount] = {};  // false: the signal was ignored and is left so
};

EndingSignalGuard::EndingSignalGuard() : handlers_(std::make_unique<Handlers>()) {}

EndingSignalGuard::~EndingSignalGuard() { Disarm(); }

void EndingSignalGuard::OnSignal(int signal) {
  const int savedErrno = errno;
  gInHandler.fetch_add(1);
  if (gReceived.fetch_add(1) > 0) {
    if (signal != SIGPIPE) {
      EndWith(signal);  // delivered once this handler returns
    }
    // Another write to the closed output: it fails, and the finish under way ends the process.
  } else {
    if (!WriteWakeByte(gWakeFd.load(), static_cast<unsigned char>(signal))) {
      EndWith(signal);  // nobody to finish the capture: the signal acts as it always did
    }
  }
  gInHandler.fetch_sub(1);
  errno = savedErrno;
}

bool EndingSignalGuard::Arm(std::function<void()> finish, bool interruptFinishes) {
  if (Armed()) {
    return true;  // the watcher may be reading its `finish` now
  }
  if (!pipe_.Open()) {
    return false;
  }
  finish_ = std::move(finish);
  try {
    watcher_ = std::thread(&EndingSignalGuard::WatcherMain, this);
  } catch (const std::system_error&) {
    pipe_.Close();
    return false;
  }
  gReceived.store(0);
  gWakeFd.store(pipe_.WriteFd());
  struct sigaction action = {};
  action.sa_handler = &EndingSignalGuard::OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // reads of the command input go on
  for (size_t i = 0; i < kSignalCount; ++i) {
    // An ignored signal stays ignored (a shell started with nohup, or in the background).
    handlers_->installed[i] = (interruptFinishes || kSignals[i] != SIGINT) &&
                    sigaction(kSignals[i], nullptr, &handlers_->previous[i]) == 0 &&
                    ((handlers_->previous[i].sa_flags & SA_SIGINFO) != 0 || handlers_->previous[i].sa_handler != SIG_IGN);
    if (handlers_->installed[i]) {
      sigaction(kSignals[i], &action, nullptr);
    }
  }
  return true;
}

void EndingSignalGuard::Disarm() {
  if (!Armed()) {
    return;
  }
  if (std::this_thread::get_id() == watcher_.get_id()) {
    return;  // `finish` ending the capture: the watcher ends the process next
  }
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (handlers_->installed[i]) {
      sigaction(kSignals[i], &handlers_->previous[i], nullptr);
    }
  }
  // A handler still running sees no pipe from here on, or has its byte in it before the stop.
  gWakeFd.store(-1);
  while (gInHandler.load() != 0) {
    std::this_thread::yield();
  }
  // A signal that came before the handlers went is already in the pipe, ahead of the stop.
  pipe_.Write(kStopWatcher);
  watcher_.join();
  pipe_.Close();
}

void EndingSignalGuard::WatcherMain() {
  unsigned char signal = kStopWatcher;
  if (!pipe_.Read(signal) || signal == kStopWatcher) {
    return;
  }
  if (finish_) {
    finish_();
  }
  EndWith(signal);
}

}  // namespace Platform
