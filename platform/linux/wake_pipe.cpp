/*
 * Wraps a close-on-exec pipe that moves single bytes and retries any call cut short by a signal.
 * WriteWakeByte writes one byte to a bare descriptor and puts errno back, as a signal handler
 * must.
 */
#include "platform/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace Platform {

bool WakePipe::Open() {
  // Any pipe already held is closed first, so a second Open leaks no descriptors.
  Close();
  return pipe2(fds_, O_CLOEXEC) == 0;
}

void WakePipe::Close() {
  for (int& fd : fds_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

bool WakePipe::Write(unsigned char byte) const {
  ssize_t n;
  while ((n = write(fds_[1], &byte, 1)) < 0 && errno == EINTR) {
  }
  return n == 1;
}

bool WakePipe::Read(unsigned char& byte) const {
  ssize_t n;
  while ((n = read(fds_[0], &byte, 1)) < 0 && errno == EINTR) {
  }
  return n == 1;
}

bool WriteWakeByte(int fd, unsigned char byte) {
  const int savedErrno = errno;
  const bool written = fd >= 0 && write(fd, &byte, 1) == 1;
  errno = savedErrno;
  return written;
}

}  // namespace Platform
