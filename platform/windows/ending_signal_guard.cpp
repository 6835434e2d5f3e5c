#include "platform/ending_signal_guard.h"

#include <atomic>
#include <system_error>

#include "platform/console_keys.h"
#include "platform/windows/win32.h"

// The console's control events take the place of the signals: Ctrl-C, Ctrl-Break and closing the
// console window. A write to a
// closed pipe raises nothing on Windows: it fails, which the writers already handle. The status
// is the one the system's own handling of these events ends a console program with.

namespace Platform {

namespace {

// The handler's view of the armed guard. Written by the main thread (Arm, Disarm) while the
// handler is not installed or before it is removed, read by the handler threads the system starts.
std::atomic<NativeHandle> gWakeHandle{kNoHandle};
// Whether Ctrl-C finishes too (false: it belongs to the interactive shell's own catcher).
std::atomic<bool> gInterruptFinishes{true};
// Events received since Arm, counted by the handlers, so the second one knows it is the second.
std::atomic<int> gReceived{0};
// Handlers between loading gWakeHandle and their write; Disarm waits for none before it closes
// the pipe.
std::atomic<int> gInHandler{0};

constexpr unsigned char kStopWatcher = 0;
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
  gInHandler.fetch_add(1);
  if (gReceived.fetch_add(1) > 0) {
    gInHandler.fetch_sub(1);
    EndAsTheConsoleWould();  // a second event while the finish runs
  }
  const bool woken = WriteWakeByte(gWakeHandle.load(), kEventCame);
  gInHandler.fetch_sub(1);
  if (!woken) EndAsTheConsoleWould();  // nobody to finish: the event acts as it always did
  // The watcher ends the process once `finish` is done. After a close the system ends the process
  // as soon as the handler returns, so that handler holds its thread till then; the others return,
  // so that a second Ctrl-C reaches a handler of its own and ends the process at once.
  if (control == CTRL_CLOSE_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

struct EndingSignalGuard::Handlers {
  bool installed = false;
};

EndingSignalGuard::EndingSignalGuard() : handlers_(std::make_unique<Handlers>()) {}

EndingSignalGuard::~EndingSignalGuard() { Disarm(); }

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
  gInterruptFinishes.store(interruptFinishes);
  gWakeHandle.store(pipe_.WriteFd());
  handlers_->installed = SetConsoleCtrlHandler(OnControl, TRUE) != 0;
  return true;
}

void EndingSignalGuard::Disarm() {
  if (!Armed()) {
    return;
  }
  if (std::this_thread::get_id() == watcher_.get_id()) {
    return;  // `finish` ending the capture: the watcher ends the process next
  }
  if (handlers_->installed) {
    SetConsoleCtrlHandler(OnControl, FALSE);
    handlers_->installed = false;
  }
  // A handler still running sees no pipe from here on, or has its byte in it before the stop.
  gWakeHandle.store(kNoHandle);
  while (gInHandler.load() != 0) {
    std::this_thread::yield();
  }
  pipe_.Write(kStopWatcher);
  watcher_.join();
  pipe_.Close();
}

void EndingSignalGuard::WatcherMain() {
  unsigned char event = kStopWatcher;
  if (!pipe_.Read(event) || event == kStopWatcher) {
    return;
  }
  if (finish_) {
    finish_();
  }
  EndAsTheConsoleWould();
}

}  // namespace Platform
