#include "platform/file.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/windows/win32.h"

namespace Platform {
namespace {

// Every open shares reading, writing and deletion, so that what the Linux side allows (replacing a
// file by a rename while someone has it open, reading what another writes) works here too.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// No single read or write moves more than this; larger requests loop.
constexpr DWORD kMaxChunk = 1u << 30;

UniqueFd Open(const std::string& path, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  const HANDLE handle = CreateFileW(Win32::Widen(path).c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Win32::SetErrnoFromLastError();
  return UniqueFd(Win32::FromHandle(handle));
}

FileStatus StatusFrom(HANDLE handle, bool& ok) {
  FileStatus status;
  ok = false;
  switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE:
      status.kind = FileKind::Fifo;
      ok = true;
      return status;
    case FILE_TYPE_CHAR:
      status.kind = FileKind::Device;
      ok = true;
      return status;
    case FILE_TYPE_DISK:
      break;
    default:
      if (GetLastError() != NO_ERROR) {
        Win32::SetErrnoFromLastError();
        return status;
      }
      status.kind = FileKind::Other;
      ok = true;
      return status;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) {
    Win32::SetErrnoFromLastError();
    return status;
  }
  status.device = info.dwVolumeSerialNumber;
  status.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  status.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  status.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Directory : FileKind::Regular;
  ok = true;
  return status;
}

bool NotThere(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Keeps a regular file, refuses (EINVAL) anything else.
UniqueFd KeepRegular(UniqueFd file) {
  if (!file) return {};
  FileStatus status;
  if (!StatusOf(file.Get(), status)) return {};
  if (status.kind != FileKind::Regular) {
    errno = EINVAL;
    return {};
  }
  return file;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

UniqueFd OpenForReading(const std::string& path) { return Open(path, GENERIC_READ, OPEN_EXISTING); }

UniqueFd OpenRegularFile(const std::string& path) {
  // Backup semantics let a folder be opened too, so it is told apart (EINVAL) from a missing file.
  return KeepRegular(Open(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
}

UniqueFd CreateForWriting(const std::string& path) {
  // A pipe nobody serves fails at once; the system never waits for one in an open.
  return Open(path, GENERIC_WRITE, CREATE_ALWAYS);
}

bool WriteAll(NativeHandle fd, const char* data, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - written, kMaxChunk));
    DWORD n = 0;
    if (!WriteFile(Win32::ToHandle(fd), data + written, chunk, &n, nullptr)) {
      Win32::SetErrnoFromLastError();  // a pipe whose reader has gone: EPIPE
      return false;
    }
    if (n == 0) {
      errno = EIO;  // a device that takes nothing would be asked for ever
      return false;
    }
    written += n;
  }
  errno = 0;
  return true;
}

bool ReadWholeFile(NativeHandle fd, std::size_t maxBytes, std::string& bytes) {
  bytes.clear();
  LARGE_INTEGER size{};
  if (GetFileSizeEx(Win32::ToHandle(fd), &size) && size.QuadPart > 0 &&
      static_cast<uint64_t>(size.QuadPart) > maxBytes) {
    errno = EFBIG;
    return false;
  }
  char buffer[65536];
  uint64_t offset = 0;
  for (;;) {
    const std::int64_t n = ReadAt(fd, offset, buffer, sizeof buffer);
    if (n < 0) break;
    if (n == 0) return true;
    if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
      errno = EFBIG;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
    offset += static_cast<uint64_t>(n);
  }
  bytes.clear();
  return false;
}

bool IdentifyPath(const std::string& path, FileStatus& identity) {
  identity = FileStatus();
  // No access asked for: only the file's identity is read, whoever holds it open.
  const HANDLE handle = CreateFileW(Win32::Widen(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    Win32::SetErrnoFromLastError();
    // A name that leads nowhere (a dangling link too) is simply not there yet.
    return NotThere(error);
  }
  bool ok = false;
  identity = StatusFrom(handle, ok);
  CloseHandle(handle);
  if (!ok) identity = FileStatus();
  return ok;
}

NativeHandle HandleOfStream(FILE* stream) {
  const int fd = _fileno(stream);
  const intptr_t handle = fd < 0 ? -1 : _get_osfhandle(fd);
  return handle == -1 || handle == -2 ? kNoHandle : static_cast<NativeHandle>(handle);
}

bool IdentifyStream(FILE* stream, FileStatus& identity) {
  identity = FileStatus();
  const NativeHandle handle = HandleOfStream(stream);
  if (!IsHandle(handle)) {
    errno = EBADF;
    return false;
  }
  return StatusOf(handle, identity);
}

std::string ResolvedPath(const std::string& path) {
  const HANDLE handle = CreateFileW(Win32::Widen(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return path;
  std::wstring resolved(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= resolved.size()) {
    resolved.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  CloseHandle(handle);
  if (length == 0 || length >= resolved.size()) return path;
  resolved.resize(length);
  // "\\?\C:\…" -> "C:\…"; a network path keeps its long form, which names it unambiguously.
  constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
  if (resolved.starts_with(kLongPrefix) && resolved.size() > 6 && resolved[5] == L':') {
    resolved.erase(0, kLongPrefix.size());
  }
  return Win32::Narrow(resolved);
}

UniqueFd CreateNewFile(const std::string& path) { return Open(path, GENERIC_WRITE, CREATE_NEW); }

UniqueFd OpenSpecialForWriting(const std::string& path) { return Open(path, GENERIC_WRITE, OPEN_EXISTING); }

std::string WriteOpenProblem(FileKind kind, int error) {
  if (kind == FileKind::Fifo && error == ENXIO) return "no process is reading the FIFO";
  return error != 0 ? std::strerror(error) : "unknown error";
}

FILE* StreamForReading(UniqueFd fd) {
  const int descriptor = _open_osfhandle(static_cast<intptr_t>(fd.Get()), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) return nullptr;  // the UniqueFd still owns the handle and closes it
  fd.Release();                        // the descriptor owns it now
  FILE* stream = _fdopen(descriptor, "rb");
  if (stream == nullptr) _close(descriptor);
  return stream;
}

FILE* StreamForWriting(UniqueFd fd) {
  const int descriptor = _open_osfhandle(static_cast<intptr_t>(fd.Get()), _O_WRONLY | _O_BINARY);
  if (descriptor < 0) return nullptr;  // the UniqueFd still owns the handle and closes it
  fd.Release();                        // the descriptor owns it now
  FILE* stream = _fdopen(descriptor, "wb");
  if (stream == nullptr) _close(descriptor);
  return stream;
}

bool StatusOf(NativeHandle fd, FileStatus& status) {
  bool ok = false;
  const FileStatus found = StatusFrom(Win32::ToHandle(fd), ok);
  if (ok) status = found;
  return ok;
}

bool StatusOfName(const std::string& path, FileStatus& status) {
  // A symbolic link (a reparse point) is described itself, not followed.
  const HANDLE handle = CreateFileW(Win32::Widen(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Win32::SetErrnoFromLastError();
    return false;
  }
  bool ok = false;
  FileStatus found = StatusFrom(handle, ok);
  BY_HANDLE_FILE_INFORMATION info{};
  if (ok && GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    found.kind = FileKind::Other;
  }
  CloseHandle(handle);
  if (ok) status = found;
  return ok;
}

UniqueFd OpenForAppending(const std::string& path) {
  // Never through a symbolic link: the link itself is opened, and refused.
  // Writing data too, which ReplaceHeldFile needs to cut the file; appends still go to its end
  // (AppendAll).
  UniqueFd file = Open(path, GENERIC_READ | FILE_WRITE_DATA | FILE_APPEND_DATA, OPEN_ALWAYS,
                       FILE_FLAG_OPEN_REPARSE_POINT);
  if (!file) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(Win32::ToHandle(file.Get()), &info)) {
    Win32::SetErrnoFromLastError();
    return {};
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    errno = ELOOP;
    return {};
  }
  return KeepRegular(std::move(file));
}

std::int64_t ReadAt(NativeHandle fd, std::uint64_t offset, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED at{};
    const uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, kMaxChunk));
    DWORD n = 0;
    if (!ReadFile(Win32::ToHandle(fd), buffer + done, chunk, &n, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      Win32::SetErrnoFromLastError();
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  return static_cast<std::int64_t>(done);
}

bool AppendAll(NativeHandle fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    // An offset of all ones writes at the end of the file as it is then, whoever else appends.
    OVERLAPPED atEnd{};
    atEnd.Offset = 0xFFFFFFFF;
    atEnd.OffsetHigh = 0xFFFFFFFF;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, kMaxChunk));
    DWORD n = 0;
    if (!WriteFile(Win32::ToHandle(fd), bytes.data() + written, chunk, &n, &atEnd)) {
      Win32::SetErrnoFromLastError();
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    written += n;
  }
  return true;
}

bool MakeParentFolders(const std::string& path) {
  // The drive ("C:\") or the server's share ("\\server\share\") is there or not; the folders after
  // it are made.
  std::size_t start = 1;
  if (path.size() >= 2 && path[1] == ':') start = 3;
  for (std::size_t i = start; i < path.size(); ++i) {
    if (!IsSeparator(path[i])) continue;
    const std::string folder = path.substr(0, i);
    if (!CreateDirectoryW(Win32::Widen(folder).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      Win32::SetErrnoFromLastError();
      return false;
    }
  }
  return true;
}

bool ReplaceFile(const std::string& path, std::string_view bytes, FileStatus* written) {
  // A name of its own: two processes replacing the file at once each write their own temporary
  // whole, and the last rename wins.
  static std::atomic<unsigned> counter{0};
  std::string temporary;
  UniqueFd file;
  for (int attempt = 0; attempt < 100 && !file; ++attempt) {
    temporary = path + "." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(counter++);
    file = CreateNewFile(temporary);
    if (!file && errno != EEXIST) return false;
  }
  if (!file) return false;
  FileStatus status;
  const bool ok = WriteAll(file.Get(), bytes.data(), bytes.size()) && StatusOf(file.Get(), status);
  file.Reset();
  if (!ok || !MoveFileExW(Win32::Widen(temporary).c_str(), Win32::Widen(path).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const int error = ok ? Win32::SetErrnoFromLastError() : errno;
    DeleteFileW(Win32::Widen(temporary).c_str());
    errno = error;
    return false;
  }
  if (written != nullptr) *written = status;
  return true;
}

bool ReplaceHeldFile(const std::string&, NativeHandle held, std::string_view bytes, FileStatus* written) {
  const HANDLE handle = Win32::ToHandle(held);
  std::size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(done);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(done) >> 32);
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, kMaxChunk));
    DWORD n = 0;
    if (!WriteFile(handle, bytes.data() + done, chunk, &n, &at)) {
      Win32::SetErrnoFromLastError();
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += n;
  }
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(bytes.size());
  if (!SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end)) {
    Win32::SetErrnoFromLastError();
    return false;
  }
  FileStatus status;
  if (!StatusOf(held, status)) return false;
  if (written != nullptr) *written = status;
  return true;
}

}  // namespace Platform
