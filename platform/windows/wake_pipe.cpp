#include "platform/wake_pipe.h"

#include "platform/windows/win32.h"

namespace Platform {

bool WakePipe::Open() {
  Close();
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  // Not inheritable (the security attributes' default), like a close-on-exec pipe.
  if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) return false;
  fds_[0] = Win32::FromHandle(readEnd);
  fds_[1] = Win32::FromHandle(writeEnd);
  return true;
}

void WakePipe::Close() {
  for (NativeHandle& fd : fds_) {
    if (IsHandle(fd)) CloseHandle(Win32::ToHandle(fd));
    fd = kNoHandle;
  }
}

bool WakePipe::Write(unsigned char byte) const {
  DWORD written = 0;
  return IsHandle(fds_[1]) && WriteFile(Win32::ToHandle(fds_[1]), &byte, 1, &written, nullptr) && written == 1;
}

bool WakePipe::Read(unsigned char& byte) const {
  DWORD read = 0;
  return IsHandle(fds_[0]) && ReadFile(Win32::ToHandle(fds_[0]), &byte, 1, &read, nullptr) && read == 1;
}

bool WriteWakeByte(NativeHandle fd, unsigned char byte) {
  // Console control handlers run on a thread of their own, so any call is allowed here; the last
  // error is kept for the thread's own code all the same.
  const DWORD savedError = GetLastError();
  DWORD written = 0;
  const bool ok = IsHandle(fd) && WriteFile(Win32::ToHandle(fd), &byte, 1, &written, nullptr) && written == 1;
  SetLastError(savedError);
  return ok;
}

}  // namespace Platform
