#pragma once

// A pipe that carries single bytes from a signal handler to a thread waiting for them: the one
// async-signal-safe way to wake a thread. Both ends close on exec.

#include "platform/native_handle.h"

namespace Platform {

class WakePipe {
 public:
  WakePipe() = default;
  ~WakePipe() { Close(); }
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  // False (errno set) when the system gives no pipe.
  bool Open();
  void Close();
  bool IsOpen() const { return IsHandle(fds_[0]); }
  // The writing end, for a handler's WriteWakeByte.
  NativeHandle WriteFd() const { return fds_[1]; }
  // Writes one byte, again after an interruption. False when it could not be written.
  bool Write(unsigned char byte) const;
  // Waits for one byte. False at the end of the pipe or on an error.
  bool Read(unsigned char& byte) const;

 private:
  NativeHandle fds_[2] = {kNoHandle, kNoHandle};
};

// One byte into a pipe's writing end from a signal handler: async-signal-safe, errno kept.
// True when it was written.
bool WriteWakeByte(NativeHandle fd, unsigned char byte);

}  // namespace Platform
