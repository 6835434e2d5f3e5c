#include "platform/file_lock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/windows/win32.h"

namespace Platform {
namespace {

// The whole file, whatever its length: the lock stands for the file, not for a range of it.
constexpr DWORD kAllLow = MAXDWORD;
constexpr DWORD kAllHigh = MAXDWORD;

}  // namespace

FileLock::FileLock(NativeHandle fd, int waitMs) {
  // LockFileEx waits without a limit or not at all: ask without waiting, and sleep a little longer
  // each time the file is busy. A holder only keeps it for one append or one rewrite.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  std::chrono::milliseconds pause(1);
  for (;;) {
    OVERLAPPED whole{};
    if (LockFileEx(Win32::ToHandle(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, kAllLow, kAllHigh,
                   &whole)) {
      fd_ = fd;
      return;
    }
    if (GetLastError() != ERROR_LOCK_VIOLATION) {
      Win32::SetErrnoFromLastError();
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      errno = EWOULDBLOCK;
      return;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(16));
  }
}

FileLock::~FileLock() { Release(); }

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, kNoHandle)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, kNoHandle);
  }
  return *this;
}

void FileLock::Release() {
  if (!IsHandle(fd_)) return;
  OVERLAPPED whole{};
  UnlockFileEx(Win32::ToHandle(std::exchange(fd_, kNoHandle)), 0, kAllLow, kAllHigh, &whole);
}

}  // namespace Platform
