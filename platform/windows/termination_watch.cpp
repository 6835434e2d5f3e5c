#include "platform/termination_watch.h"

#include <csignal>
#include <mutex>
#include <string>
#include <thread>

#include "platform/wake_pipe.h"
#include "platform/windows/win32.h"

namespace Platform {
namespace {

// Windows has no SIGPIPE; the number stays the one the Linux side reports, so a closed output gives
// the same status (128 + 13) on both systems.
constexpr int kBrokenPipeSignal = 13;

// The pipe the control handler wakes the watcher through; opened once before the handler is
// installed, then only written.
WakePipe g_wake;

// The console's events, named by the signals they stand for: Ctrl-C is SIGINT, Ctrl-Break SIGBREAK,
// closing the console, logging off and shutting down SIGTERM.
int SignalFor(DWORD control) {
  switch (control) {
    case CTRL_C_EVENT:
      return SIGINT;
    case CTRL_BREAK_EVENT:
      return SIGBREAK;
    default:
      return SIGTERM;
  }
}

BOOL WINAPI OnControl(DWORD control) {
  WriteWakeByte(g_wake.WriteFd(), static_cast<unsigned char>(SignalFor(control)));
  if (control == CTRL_C_EVENT || control == CTRL_BREAK_EVENT) return TRUE;
  // Closing the console ends the process as soon as this handler returns: wait here, so the
  // watcher's end runs (and ends the process itself) within the time the system gives.
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

int BrokenPipeSignal() { return kBrokenPipeSignal; }

void WakeTerminationWatcher(int signalNumber) {
  if (g_wake.IsOpen()) WriteWakeByte(g_wake.WriteFd(), static_cast<unsigned char>(signalNumber));
}

void WatchTerminationSignals(std::function<void(int signalNumber)> end) {
  static std::once_flag once;
  std::call_once(once, [&end] {
    if (!g_wake.Open()) return;  // the console's events keep their default action
    // Detached: the program's end outlives every object the run destroys on the way out.
    std::thread([end = std::move(end)] {
      unsigned char byte = 0;
      while (g_wake.Read(byte)) end(byte);
    }).detach();
    SetConsoleCtrlHandler(OnControl, TRUE);
  });
}

std::string SignalDescription(int signalNumber) {
  // Windows has no strsignal: the texts of the signals its console events stand for.
  switch (signalNumber) {
    case SIGINT:
      return "Interrupt";
    case SIGBREAK:
      return "Break";
    case SIGTERM:
      return "Terminated";
    case kBrokenPipeSignal:
      return "Broken pipe";
    default:
      return "Signal " + std::to_string(signalNumber);
  }
}

}  // namespace Platform
