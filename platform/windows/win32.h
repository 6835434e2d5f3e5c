#pragma once

// What every Windows side of the platform layer shares: the system header with its macros tamed,
// conversions between the interfaces' integer handles and HANDLE, UTF-8 and UTF-16 text, and the
// one mapping from a Win32 error code to errno.
//
// Error codes: where an interface hands out a system error code (SystemErrorText prints it), the
// Windows side gives the Win32 code (GetLastError). Where an interface says "errno set" for its
// callers to compare with ENOENT, EPIPE and the like (the file facilities), the Windows side sets
// errno to the POSIX value the Win32 code maps to.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h names ReplaceFileA "ReplaceFile", which would rename Platform::ReplaceFile, and keeps
// an empty "Yield()" from 16-bit days, which would erase AdaptiveSpin::Yield.
#undef ReplaceFile
#undef Yield

#include <string>
#include <string_view>

#include "platform/native_handle.h"

namespace Platform::Win32 {

inline HANDLE ToHandle(NativeHandle handle) { return reinterpret_cast<HANDLE>(handle); }

// Null and INVALID_HANDLE_VALUE, which different calls return for a failure, both become kNoHandle.
inline NativeHandle FromHandle(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return kNoHandle;
  return reinterpret_cast<NativeHandle>(handle);
}

// UTF-8 to UTF-16 and back; invalid input becomes U+FFFD, as the system's own conversion does.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

// The POSIX errno nearest to a Win32 error code (EIO when none is near).
int ErrnoFromWin32(DWORD code);

// errno from GetLastError(); returns the errno set.
int SetErrnoFromLastError();

// The kernel object type of a handle ("Event", "Section", "Process", ...); empty when it cannot be
// told. What another process hands over is checked with it before use.
std::wstring ObjectTypeName(HANDLE handle);

// A second handle to the same object in this process, with the same access; kNoHandle on failure.
NativeHandle DuplicateInProcess(NativeHandle handle);

}  // namespace Platform::Win32
