/*
 * Replaces the owned descriptor and closes the old one, unless the same descriptor is passed
 * again.
 */
#include "platform/unique_fd.h"

#include <unistd.h>

namespace Platform {

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

}  // namespace Platform
