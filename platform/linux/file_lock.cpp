#include "platform/file_lock.h"

#include <errno.h>
#include <sys/file.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace Platform {

FileLock::FileLock(int fd, int waitMs) {
  // flock has no time limit of its own: ask without blocking, and sleep a little longer each time
  // the file is busy. A holder only keeps it for one append or one rewrite.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  std::chrono::milliseconds pause(1);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(16));
  }
}

FileLock::~FileLock() { Release(); }

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void FileLock::Release() {
  if (fd_ >= 0) ::flock(std::exchange(fd_, -1), LOCK_UN);
}

}  // namespace Platform
