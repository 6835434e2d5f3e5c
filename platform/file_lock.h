#pragma once

#include "platform/native_handle.h"

namespace Platform {

// An exclusive advisory lock (flock) on an open file, held until destruction. Every other open of
// the same file, in this process or another, waits for it; the file itself stays usable by anyone
// who does not ask for the lock.
//
//   FileLock lock(file.Get(), 2000);
//   if (!lock.Held()) return false;
class FileLock {
 public:
  FileLock() = default;
  // Waits up to `waitMs` for the lock on the file open on `fd`; not Held() when another holder kept
  // it that long or it could not be taken (errno set). A holder stuck for good cannot hang us.
  FileLock(NativeHandle fd, int waitMs);
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Held() const { return IsHandle(fd_); }

 private:
  void Release();

  NativeHandle fd_ = kNoHandle;  // borrowed: the descriptor's owner keeps it open while the lock is held
};

}  // namespace Platform
