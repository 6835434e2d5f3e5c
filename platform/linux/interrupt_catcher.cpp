#include "platform/interrupt_catcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/console_keys.h"

namespace Platform {

namespace {

// Written by the handler (any thread), read and cleared by the owner's thread.
std::atomic<bool> gInterrupted{false};
// Set by the owner while its handler is installed, read by the handler.
std::atomic<int> gWakeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "used from a signal handler");

struct sigaction gPrevious {};

void OnInterrupt(int) {
  const int savedErrno = errno;
  gInterrupted.store(true);
  const int fd = gWakeFd.load();
  if (fd >= 0) {
    const unsigned char byte = 1;
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);  // a full pipe wakes already
  }
  errno = savedErrno;
}

void Drain(int fd) {
  unsigned char bytes[64];
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

InterruptCatcher::InterruptCatcher() {
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipe_[0] = pipe_[1] = -1;
    return;  // Ctrl-C keeps its own handling
  }
  struct sigaction current {};
  if (sigaction(SIGINT, nullptr, &current) != 0 ||
      ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN)) {
    return;  // ignored (a background job, nohup): it stays so
  }
  gInterrupted.store(false);
  gWakeFd.store(pipe_[1]);
  struct sigaction action {};
  action.sa_handler = &OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // reads of the command input go on
  installed_ = sigaction(SIGINT, &action, &gPrevious) == 0;
}

InterruptCatcher::~InterruptCatcher() {
  if (installed_) {
    sigaction(SIGINT, &gPrevious, nullptr);
  }
  gWakeFd.store(-1);
  for (int& fd : pipe_) {
    if (fd >= 0) {
      close(fd);
    }
  }
}

bool InterruptCatcher::Interrupted() const { return installed_ && gInterrupted.load(); }

void InterruptCatcher::Clear() {
  gInterrupted.store(false);
  if (pipe_[0] >= 0) {
    Drain(pipe_[0]);
  }
}

bool InterruptCatcher::SleepUnlessInterrupted(std::chrono::milliseconds delay) {
  const auto deadline = std::chrono::steady_clock::now() + delay;
  for (;;) {
    if (Interrupted()) {
      return false;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return true;
    }
    pollfd wake{pipe_[0], POLLIN, 0};
    const int timeoutMs = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
    if (poll(&wake, pipe_[0] >= 0 ? 1 : 0, timeoutMs) > 0) {
      Drain(pipe_[0]);  // the flag tells; the byte only woke the poll
    }
  }
}

void InterruptCatcher::EndBySignal() {
  RestoreTerminalModes();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGINT, &fallback, nullptr);
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
  raise(SIGINT);
  std::_Exit(128 + SIGINT);  // not reached: the default action ends the process
}

}  // namespace Platform
