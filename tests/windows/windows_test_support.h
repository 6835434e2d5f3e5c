#pragma once

// What the Windows platform suites share: a private folder under the system's temporary folder, the
// test program's own folder, and a pipe.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h names ReplaceFileA "ReplaceFile", which would rename Platform::ReplaceFile.
#undef ReplaceFile

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/process.h"
#include "platform/unique_fd.h"

namespace Platform {

// A second handle to the same object, for a test that hands one to a platform facility.
inline NativeHandle Win32DuplicateForTest(NativeHandle handle) {
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(handle), GetCurrentProcess(), &duplicate, 0,
                       FALSE, DUPLICATE_SAME_ACCESS)) {
    return kNoHandle;
  }
  return reinterpret_cast<NativeHandle>(duplicate);
}

}  // namespace Platform

namespace WindowsTest {

inline Platform::NativeHandle Handle(HANDLE handle) { return reinterpret_cast<Platform::NativeHandle>(handle); }

// The folder this test program was started from.
inline std::filesystem::path ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path();
}

// A new empty folder, removed with what it holds when the object goes.
class TempFolder {
 public:
  TempFolder() {
    const auto base = std::filesystem::temp_directory_path();
    for (unsigned i = 0;; ++i) {
      path_ = base / ("vlm-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(i));
      std::error_code error;
      if (std::filesystem::create_directory(path_, error)) break;
    }
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // `name` inside the folder, as UTF-8 with the system's separators.
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// An anonymous pipe; either end may be closed early.
struct Pipe {
  Platform::UniqueFd read;
  Platform::UniqueFd write;

  bool Open() {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) return false;
    read.Reset(Handle(readEnd));
    write.Reset(Handle(writeEnd));
    return true;
  }

  bool Write(const std::string& bytes) const {
    DWORD written = 0;
    return WriteFile(reinterpret_cast<HANDLE>(write.Get()), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
           written == bytes.size();
  }
};

// Ends and releases a child that a failed case left running, so it cannot outlive the suite; it
// waits at most `endMs` for the end.
class EndsChild {
 public:
  EndsChild(Platform::ChildProcess& child, int endMs) : child_(child), endMs_(endMs) {}
  ~EndsChild() {
    if (!child_.Valid()) return;
    child_.Kill();
    child_.WaitForExit(endMs_);
    child_.Reap();
  }
  EndsChild(const EndsChild&) = delete;
  EndsChild& operator=(const EndsChild&) = delete;

 private:
  Platform::ChildProcess& child_;
  int endMs_;
};

}  // namespace WindowsTest
