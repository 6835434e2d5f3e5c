// The capture guard's Linux side: SIGINT, SIGTERM, SIGHUP and SIGPIPE.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/console_keys.h"
#include "platform/ending_signal_system.h"
#include "platform/wake_pipe.h"

namespace Platform::EndingSignals {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

// The handlers the guard replaced, put back by RemoveHandlers; main thread only.
struct sigaction gPrevious[kSignalCount] = {};
bool gInstalled[kSignalCount] = {};  // false: the signal was ignored and is left so

void EndWith(int signal) {
  // The line editor may have the terminal in its own mode; the process ends without its cleanup.
  RestoreTerminalModes();
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

void OnSignal(int signal) {
  const int savedErrno = errno;
  inHandler.fetch_add(1);
  if (received.fetch_add(1) > 0) {
    if (signal != SIGPIPE) {
      EndWith(signal);  // delivered once this handler returns
    }
    // Another write to the closed output: it fails, and the finish under way ends the process.
  } else {
    if (!WriteWakeByte(wakeHandle.load(), static_cast<unsigned char>(signal))) {
      EndWith(signal);  // nobody to finish the capture: the signal acts as it always did
    }
  }
  inHandler.fetch_sub(1);
  errno = savedErrno;
}

}  // namespace

void InstallHandlers(bool interruptFinishes) {
  struct sigaction action = {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // reads of the command input go on
  for (size_t i = 0; i < kSignalCount; ++i) {
    // An ignored signal stays ignored (a shell started with nohup, or in the background).
    gInstalled[i] = (interruptFinishes || kSignals[i] != SIGINT) && sigaction(kSignals[i], nullptr, &gPrevious[i]) == 0 &&
                    ((gPrevious[i].sa_flags & SA_SIGINFO) != 0 || gPrevious[i].sa_handler != SIG_IGN);
    if (gInstalled[i]) {
      sigaction(kSignals[i], &action, nullptr);
    }
  }
}

void RemoveHandlers() {
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (gInstalled[i]) {
      sigaction(kSignals[i], &gPrevious[i], nullptr);
      gInstalled[i] = false;
    }
  }
}

void EndAsTheSignalWould(unsigned char signal) {
  EndWith(signal);
  _exit(128 + signal);  // not reached: the signal's default action ends the process
}

}  // namespace Platform::EndingSignals
