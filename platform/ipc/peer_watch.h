#pragma once

#include <cstdint>

#include "platform/unique_fd.h"

namespace Platform {

// Watches another process for its exit through a pidfd, which turns readable when the process
// ends; on Windows through a process handle opened with SYNCHRONIZE rights.
class PeerWatch {
 public:
  // False when there is no such process or the system refuses the pidfd.
  static bool Open(uint32_t pid, PeerWatch& out);

  bool Valid() const { return fd_.Valid(); }
  NativeHandle Fd() const { return fd_.Get(); }
  bool HasExited() const;

 private:
  UniqueFd fd_;
};

uint32_t CurrentProcessId();
// Linux: the effective user id. Windows: the process's session id, which a peer of the same
// logged-on user shares.
uint32_t EffectiveUserId();

}  // namespace Platform
