#include "sim/platform/termination_signals.h"

#include "platform/windows/win32.h"

namespace Platform {
namespace {

// Manual-reset: once asked to end, every later wait sees it. Made before the handler is installed
// and never closed, since the handler's thread may run until the process ends.
HANDLE TerminationEvent() {
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

// Runs on a thread of the system's: passes the request on, and says it was handled so the process
// is not ended before the service has taken its endpoints down. After a closing console, log-off or
// shut-down the system ends the process anyway once its grace time has passed.
BOOL WINAPI OnControlEvent(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      SetEvent(TerminationEvent());
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

bool BlockTerminationSignals() {
  if (TerminationEvent() == nullptr) return false;
  return SetConsoleCtrlHandler(OnControlEvent, TRUE) != 0;
}

bool WaitForTerminationSignal(int timeoutMs) {
  const HANDLE event = TerminationEvent();
  return event != nullptr && WaitForSingleObject(event, static_cast<DWORD>(timeoutMs < 0 ? 0 : timeoutMs)) == WAIT_OBJECT_0;
}

}  // namespace Platform
