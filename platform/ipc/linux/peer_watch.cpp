/*
 * Opens a pidfd for a peer process and reports its exit by polling it, alongside the current
 * process and user ids.
 */
#include "platform/ipc/peer_watch.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <span>

#include "platform/ipc/event.h"

namespace Platform {

bool PeerWatch::Open(uint32_t pid, PeerWatch& out) {
  // pid_t is signed, so 0 and values above its maximum are refused.
  if (pid == 0 || pid > 0x7fffffffu) return false;
  out.fd_.Reset(static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
  return out.fd_.Valid();
}

bool PeerWatch::HasExited() const {
  int fd = fd_.Get();
  return WaitAny(std::span<const int>(&fd, 1), 0) == 0;
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(getpid()); }

uint32_t EffectiveUserId() { return static_cast<uint32_t>(geteuid()); }

}  // namespace Platform
