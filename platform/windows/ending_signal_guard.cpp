// The capture guard's Windows side: the console's control events take the place of the signals:
// Ctrl-C, Ctrl-Break and closing the console window. A write to a closed pipe raises nothing on
// Windows: it fails, which the writers already handle. The status is the one the system's own
// handling of these events ends a console program with.

#include <atomic>

#include "platform/console_keys.h"
#include "platform/ending_signal_system.h"
#include "platform/wake_pipe.h"
#include "platform/windows/win32.h"

namespace Platform::EndingSignals {

namespace {

// Whether Ctrl-C finishes too (false: it belongs to the interactive shell's own catcher). Written
// by InstallHandlers before the handler is installed, read by the handler.
std::atomic<bool> gInterruptFinishes{true};
bool gInstalled = false;  // main thread

constexpr unsigned char kEventCame = 1;

[[noreturn]] void EndAsTheConsoleWould() {
  // The line editor may have the console in its own mode; the process ends without its cleanup.
  RestoreTerminalModes();
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

BOOL WINAPI OnControl(DWORD control) {
  switch (control) {
    case CTRL_C_EVENT:
      if (!gInterruptFinishes.load()) return FALSE;  // to the next handler
      break;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      break;
    default:
      return FALSE;  // logoff and shutdown reach services only
  }
  inHandler.fetch_add(1);
  if (received.fetch_add(1) > 0) {
    inHandler.fetch_sub(1);
    EndAsTheConsoleWould();  // a second event while the finish runs
  }
  const bool woken = WriteWakeByte(wakeHandle.load(), kEventCame);
  inHandler.fetch_sub(1);
  if (!woken) EndAsTheConsoleWould();  // nobody to finish: the event acts as it always did
  // The watcher ends the process once `finish` is done. After a close the system ends the process
  // as soon as the handler returns, so that handler holds its thread till then; the others return,
  // so that a second Ctrl-C reaches a handler of its own and ends the process at once.
  if (control == CTRL_CLOSE_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void InstallHandlers(bool interruptFinishes) {
  gInterruptFinishes.store(interruptFinishes);
  gInstalled = SetConsoleCtrlHandler(OnControl, TRUE) != 0;
}

void RemoveHandlers() {
  if (gInstalled) SetConsoleCtrlHandler(OnControl, FALSE);
  gInstalled = false;
}

void EndAsTheSignalWould(unsigned char) { EndAsTheConsoleWould(); }

}  // namespace Platform::EndingSignals
