#include "platform/interrupt_catcher.h"

#include <algorithm>
#include <atomic>

#include "platform/console_keys.h"
#include "platform/windows/win32.h"

namespace Platform {
namespace {

// Written by the control handler (a thread the system starts), read and cleared by the owner.
std::atomic<bool> gInterrupted{false};
// Set by the owner while its handler is installed, read by the handler.
std::atomic<NativeHandle> gWakeEvent{kNoHandle};

// Ctrl-C only; Ctrl-Break and closing the console keep their default, which ends the process.
BOOL WINAPI OnControl(DWORD control) {
  if (control != CTRL_C_EVENT) return FALSE;
  gInterrupted.store(true);
  const NativeHandle wake = gWakeEvent.load();
  if (IsHandle(wake)) SetEvent(Win32::ToHandle(wake));
  return TRUE;
}

}  // namespace

InterruptCatcher::InterruptCatcher() {
  // Auto-reset: one wake per Ctrl-C; the flag tells what came.
  pipe_[0] = Win32::FromHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!IsHandle(pipe_[0])) return;  // Ctrl-C keeps its own handling
  gInterrupted.store(false);
  gWakeEvent.store(pipe_[0]);
  installed_ = SetConsoleCtrlHandler(OnControl, TRUE) != 0;
}

InterruptCatcher::~InterruptCatcher() {
  if (installed_) SetConsoleCtrlHandler(OnControl, FALSE);
  gWakeEvent.store(kNoHandle);
  if (IsHandle(pipe_[0])) CloseHandle(Win32::ToHandle(pipe_[0]));
  pipe_[0] = kNoHandle;
}

bool InterruptCatcher::Interrupted() const { return installed_ && gInterrupted.load(); }

void InterruptCatcher::Clear() {
  gInterrupted.store(false);
  if (IsHandle(pipe_[0])) ResetEvent(Win32::ToHandle(pipe_[0]));
}

bool InterruptCatcher::SleepUnlessInterrupted(std::chrono::milliseconds delay) {
  const auto deadline = std::chrono::steady_clock::now() + delay;
  for (;;) {
    if (Interrupted()) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    const DWORD waitMs = static_cast<DWORD>(std::min<long long>(left.count(), 1 << 30));
    if (IsHandle(pipe_[0])) {
      WaitForSingleObject(Win32::ToHandle(pipe_[0]), waitMs);
    } else {
      Sleep(waitMs);
    }
  }
}

void InterruptCatcher::EndBySignal() {
  RestoreTerminalModes();
  // The status the system's own Ctrl-C handling ends a console program with.
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace Platform
