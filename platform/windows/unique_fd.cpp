/*
 * Closes the old handle when a different one replaces it, and keeps the same handle when it is
 * passed again.
 */
#include "platform/unique_fd.h"

#include "platform/windows/win32.h"

namespace Platform {

void UniqueFd::Reset(NativeHandle fd) {
  if (IsHandle(fd_) && fd_ != fd) CloseHandle(Win32::ToHandle(fd_));
  fd_ = fd;
}

}  // namespace Platform
