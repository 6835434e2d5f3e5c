/*
 * Converts UTF-8 to UTF-16 and back, each by a size query followed by a fill into a buffer of
 * exactly that size. Maps Win32 error codes onto POSIX errno values, several codes to one. Reads a
 * handle's kernel object type through ntdll, and duplicates handles within this process. The only
 * state kept is the object-type query's function pointer, looked up on the first call.
 */
#include "platform/windows/win32.h"

#include <winternl.h>

#include <cerrno>
#include <vector>

namespace Platform::Win32 {

std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  // The first call has no output buffer and returns the count of UTF-16 units needed. The second
  // call fills a string of exactly that size, so no terminator is written.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  // Works like Widen but counts UTF-8 bytes. For CP_UTF8 the two default-character arguments must
  // be null.
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                      nullptr);
  return narrow;
}

int ErrnoFromWin32(DWORD code) {
  // Several codes share one errno; for example, ERROR_SHARING_VIOLATION and ERROR_PIPE_BUSY both
  // give EBUSY. Any code not listed falls to EIO.
  switch (code) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_MOD_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
    case ERROR_PIPE_BUSY:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return EPIPE;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
      return EINVAL;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    default:
      return EIO;
  }
}

int SetErrnoFromLastError() {
  errno = ErrnoFromWin32(GetLastError());
  return errno;
}

std::wstring ObjectTypeName(HANDLE handle) {
  // ntdll is in every process; its query is taken at run time, as it is no documented import.
  using QueryObject = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
  // Static, so the module lookup runs only on the first call, and later calls reuse the pointer,
  // null included.
  static const auto query = reinterpret_cast<QueryObject>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
  if (query == nullptr) return {};
  alignas(PUBLIC_OBJECT_TYPE_INFORMATION) unsigned char buffer[1024];
  ULONG length = 0;
  // A negative NTSTATUS is an error or a warning, and either one gives an empty name. So does a
  // buffer too small for the type record.
  if (query(handle, ObjectTypeInformation, buffer, sizeof buffer, &length) < 0) return {};
  const auto* info = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(buffer);
  // TypeName.Length counts bytes, not characters, hence the division; the name need not be
  // null-terminated.
  return std::wstring(info->TypeName.Buffer, info->TypeName.Length / sizeof(wchar_t));
}

NativeHandle DuplicateInProcess(NativeHandle handle) {
  HANDLE duplicate = nullptr;
  // FALSE keeps the copy from being inherited, and DUPLICATE_SAME_ACCESS makes the zero access
  // mask irrelevant.
  if (!DuplicateHandle(GetCurrentProcess(), ToHandle(handle), GetCurrentProcess(), &duplicate, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return kNoHandle;
  }
  return FromHandle(duplicate);
}

}  // namespace Platform::Win32
