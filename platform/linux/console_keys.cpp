#include "platform/console_keys.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace Platform {
namespace {

// An endless input (a device, a fast writer) must not keep one query reading forever.
constexpr std::size_t kMaxBytesPerQuery = 64 * 1024;
// The size of a terminal's input queue: one read takes all that a key sequence can have delivered.
constexpr std::size_t kReadChunk = 4096;
constexpr int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kRestoreSlots = 8;

// The terminal modes to put back, readable from a signal handler on any thread.
struct RestoreEntry {
  // Other side: the signal handler, which loads fd with acquire and then reads `saved`; the owner
  // fills `saved` before publishing fd with release, so the handler never sees a half-written mode.
  std::atomic<int> fd{-1};
  termios saved{};
  bool claimed = false;  // guarded by g_restoreMutex
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free fd");

RestoreEntry g_restore[kRestoreSlots];
std::mutex g_restoreMutex;

void RestoreAll() {
  const int savedErrno = errno;
  // SIGTTOU blocked: a process in the background may still put its terminal back.
  sigset_t ttou, previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &previous);
  for (RestoreEntry& entry : g_restore) {
    const int fd = entry.fd.load(std::memory_order_acquire);
    if (fd >= 0) tcsetattr(fd, TCSANOW, &entry.saved);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = savedErrno;
}

void RestoreAllAndReraise(int signalNumber) {
  const int savedErrno = errno;
  RestoreAll();
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signalNumber, &defaultAction, nullptr);
  // The signal is blocked while its handler runs: it arrives again, with its default action, as
  // soon as the handler returns.
  raise(signalNumber);
  errno = savedErrno;
}

// Only signals that would end the process get the handler; one the program ignores or handles
// itself stays as it is.
void InstallRestoreHandlers() {
  for (const int signalNumber : kRestoreSignals) {
    struct sigaction current {};
    if (sigaction(signalNumber, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = RestoreAllAndReraise;
    sigemptyset(&action.sa_mask);
    for (const int other : kRestoreSignals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
  }
}

int ClaimRestoreSlot(int fd, const termios& saved) {
  std::lock_guard<std::mutex> lock(g_restoreMutex);
  for (int i = 0; i < kRestoreSlots; ++i) {
    RestoreEntry& entry = g_restore[i];
    if (entry.claimed) continue;
    entry.claimed = true;
    entry.saved = saved;
    entry.fd.store(fd, std::memory_order_release);
    return i;
  }
  return -1;
}

void ReleaseRestoreSlot(int slot) {
  std::lock_guard<std::mutex> lock(g_restoreMutex);
  g_restore[slot].fd.store(-1, std::memory_order_release);
  g_restore[slot].claimed = false;
}

// tcsetattr from a background process would stop it with SIGTTOU; blocked, the change goes through.
bool SetTerminalMode(int fd, const termios& mode) {
  sigset_t ttou, previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &previous);
  int result;
  do {
    result = tcsetattr(fd, TCSANOW, &mode);
  } while (result != 0 && errno == EINTR);
  const int error = errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return result == 0;
}

// Reading or switching a terminal from a background process group would stop the process. A
// terminal that is not our controlling one has no such rule (tcgetpgrp fails with ENOTTY).
bool InBackgroundOf(int fd) {
  const pid_t foreground = tcgetpgrp(fd);
  return foreground >= 0 && foreground != getpgrp();
}

}  // namespace

ConsoleKeys::ConsoleKeys(int inputFd) : fd_(inputFd) {
  isTerminal_ = fd_ >= 0 && isatty(fd_) == 1;
  if (isTerminal_) SwitchTerminalModeIfForeground();
}

ConsoleKeys::~ConsoleKeys() {
  if (restoreSlot_ < 0) return;
  SetTerminalMode(fd_, g_restore[restoreSlot_].saved);
  ReleaseRestoreSlot(restoreSlot_);
}

void ConsoleKeys::SwitchTerminalModeIfForeground() {
  if (restoreSlot_ >= 0 || InBackgroundOf(fd_)) return;
  termios saved{};
  if (tcgetattr(fd_, &saved) != 0) return;  // read as it is; a line arrives with its Enter
  termios keys = saved;
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  // Registered before the change, so a signal in between still puts the terminal back.
  const int slot = ClaimRestoreSlot(fd_, saved);
  if (slot < 0) return;
  InstallRestoreHandlers();
  if (!SetTerminalMode(fd_, keys)) {
    ReleaseRestoreSlot(slot);
    return;
  }
  restoreSlot_ = slot;
}

void ConsoleKeys::ReadPending() {
  if (fd_ < 0) return;
  if (isTerminal_) {
    if (InBackgroundOf(fd_)) return;
    SwitchTerminalModeIfForeground();  // the process may have come to the foreground since
  }
  unsigned char buffer[kReadChunk];
  std::size_t total = 0;
  while (total < kMaxBytesPerQuery) {
    pollfd entry{fd_, POLLIN, 0};
    const int ready = poll(&entry, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (entry.revents & POLLNVAL) != 0) return;
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && !isTerminal_) ended_ = true;
    if (n <= 0) return;  // end of input, or a terminal hung up: nothing more is pressed
    Scan(buffer, static_cast<std::size_t>(n));
    total += static_cast<std::size_t>(n);
  }
}

RememberedTerminalModes::RememberedTerminalModes(int fd) {
  termios saved{};
  if (fd < 0 || isatty(fd) != 1 || tcgetattr(fd, &saved) != 0) return;
  slot_ = ClaimRestoreSlot(fd, saved);
  if (slot_ >= 0) InstallRestoreHandlers();
}

RememberedTerminalModes::~RememberedTerminalModes() {
  if (slot_ >= 0) ReleaseRestoreSlot(slot_);
}

void RestoreTerminalModes() { RestoreAll(); }

ConsoleKeys& StandardInputKeys() {
  // Destroyed at exit, which puts the terminal back.
  static ConsoleKeys keys(STDIN_FILENO);
  return keys;
}

}  // namespace Platform
