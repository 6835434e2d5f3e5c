/*
 * Watches a process by id: its handle is signalled once the process ends, which HasExited polls
 * without blocking.
 */
#include "platform/ipc/peer_watch.h"

#include "platform/windows/win32.h"

namespace Platform {

bool PeerWatch::Open(uint32_t pid, PeerWatch& out) {
  if (pid == 0) return false;
  out.fd_.Reset(Win32::FromHandle(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)));
  return out.fd_.Valid();
}

bool PeerWatch::HasExited() const { return WaitForSingleObject(Win32::ToHandle(fd_.Get()), 0) == WAIT_OBJECT_0; }

uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

uint32_t EffectiveUserId() {
  DWORD session = 0;
  // Gives the session id of the process, or 0 when that cannot be read.
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return session;
}

}  // namespace Platform
