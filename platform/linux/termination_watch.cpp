#include "platform/termination_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace Platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe's writing end, written by the handler (any thread) and set once before the handlers
// are installed; read by nobody else.
int g_wakeFd = -1;

void OnBrokenPipe(int) {}

void OnSignal(int signalNumber) {
  const int savedErrno = errno;
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  // A full pipe means a signal is already on its way; this one changes nothing.
  [[maybe_unused]] const ssize_t written = write(g_wakeFd, &byte, 1);
  errno = savedErrno;
}

}  // namespace

int BrokenPipeSignal() { return SIGPIPE; }

void WakeTerminationWatcher(int signalNumber) {
  if (g_wakeFd >= 0) OnSignal(signalNumber);
}

void WatchTerminationSignals(std::function<void(int signalNumber)> end) {
  static std::once_flag once;
  std::call_once(once, [&end] {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;  // the signals keep their default action
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    g_wakeFd = fds[1];
    const int readFd = fds[0];
    // Detached: the program's end outlives every object the run destroys on the way out.
    std::thread([readFd, end = std::move(end)] {
      unsigned char byte = 0;
      for (;;) {
        const ssize_t n = read(readFd, &byte, 1);
        if (n == 1) end(byte);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
      }
    }).detach();
    const auto install = [](int signalNumber, void (*handler)(int)) {
      // A signal the caller chose to ignore (nohup, a background job) stays ignored.
      struct sigaction current {};
      if (sigaction(signalNumber, nullptr, &current) != 0) return;
      if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) return;
      struct sigaction action {};
      action.sa_handler = handler;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      sigaction(signalNumber, &action, nullptr);
    };
    for (const int signalNumber : kSignals) install(signalNumber, OnSignal);
    install(SIGPIPE, OnBrokenPipe);
  });
}

std::string SignalDescription(int signalNumber) {
  // strsignal's text may be overwritten by a later call on any thread: copied at once.
  const char* text = strsignal(signalNumber);
  return text != nullptr ? std::string(text) : "Unknown signal " + std::to_string(signalNumber);
}

}  // namespace Platform
