#include "platform/process.h"

#include <cerrno>
#include <vector>

#include "platform/windows/adopting_job.h"
// After windows.h, which it needs.
#include <tlhelp32.h>

namespace Platform {
namespace {

// Rights a watch asks for: waiting, the exit code, the module list. A process that refuses the
// module list's rights (another user's) is still watched with the least of them.
constexpr DWORD kWatchRights = SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
constexpr DWORD kLeastWatchRights = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION;

// The graceful close: WM_CLOSE posted to each top-level window the process owns. A process without
// windows gets nothing, as on the system the programs were written for.
struct CloseRequest {
  DWORD pid = 0;
  DWORD error = 0;
};

BOOL CALLBACK PostCloseToWindow(HWND window, LPARAM parameter) {
  auto* request = reinterpret_cast<CloseRequest*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != request->pid || PostMessageW(window, WM_CLOSE, 0, 0)) return TRUE;
  // A window the process destroyed after the enumeration saw it needs no close; any other failure
  // is the request's.
  if (const DWORD error = GetLastError(); error != ERROR_INVALID_WINDOW_HANDLE) request->error = error;
  return TRUE;
}

int PostCloseToWindowsOf(DWORD pid) {
  CloseRequest request{pid, 0};
  EnumWindows(PostCloseToWindow, reinterpret_cast<LPARAM>(&request));
  return static_cast<int>(request.error);
}

bool Ended(NativeHandle process) { return WaitForSingleObject(Win32::ToHandle(process), 0) == WAIT_OBJECT_0; }

// When the process was created (100 ns units), or 0 when that cannot be read.
uint64_t CreationTime(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

uint64_t CreationTimeOf(ProcessId pid) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return 0;
  const uint64_t created = CreationTime(process);
  CloseHandle(process);
  return created;
}

}  // namespace

ChildProcess ChildProcess::Start(const std::string& path, int& error) {
  ChildProcess child;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created{};
  const HANDLE job = Win32::AdoptingJob();
  // Into the adopting job before it runs a single instruction, so nothing it starts escapes.
  const DWORD flags = job != nullptr ? CREATE_SUSPENDED : 0;
  if (!CreateProcessA(path.c_str(), nullptr, nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &created)) {
    error = static_cast<int>(GetLastError());
    return child;
  }
  if (job != nullptr) {
    if (!AssignProcessToJobObject(job, created.hProcess)) {
      error = static_cast<int>(GetLastError());
      TerminateProcess(created.hProcess, 1);
      CloseHandle(created.hThread);
      CloseHandle(created.hProcess);
      return child;
    }
    ResumeThread(created.hThread);
  }
  CloseHandle(created.hThread);
  error = 0;
  child.pid_ = static_cast<ProcessId>(created.dwProcessId);
  child.pidfd_.Reset(Win32::FromHandle(created.hProcess));
  return child;
}

uint32_t ChildProcess::ExitCode() const {
  if (!Valid()) return 0;
  DWORD code = kStillActive;
  if (!GetExitCodeProcess(Win32::ToHandle(pidfd_.Get()), &code)) return kStillActive;
  return code;
}

ChildProcess::Ending ChildProcess::HowItEnded() const {
  Ending ending;
  if (!Valid() || !Ended(pidfd_.Get())) return ending;
  DWORD code = 0;
  GetExitCodeProcess(Win32::ToHandle(pidfd_.Get()), &code);
  // Windows has no signals: every end is an exit code, a forced one included.
  ending.ended = true;
  ending.value = static_cast<int>(code);
  return ending;
}

bool ChildProcess::WaitForExit(int timeoutMs) const {
  if (!Valid()) return true;
  const DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  return WaitForSingleObject(Win32::ToHandle(pidfd_.Get()), wait) == WAIT_OBJECT_0;
}

int ChildProcess::RequestClose() const {
  if (!Valid()) return ERROR_INVALID_HANDLE;
  return PostCloseToWindowsOf(static_cast<DWORD>(pid_));
}

int ChildProcess::Kill() const {
  if (!Valid()) return ERROR_INVALID_HANDLE;
  // The handle names exactly this process, even if its id has been reused meanwhile. Exit code 1,
  // the forced end's.
  if (!TerminateProcess(Win32::ToHandle(pidfd_.Get()), 1)) {
    const DWORD error = GetLastError();
    // A process that has already ended refuses with "access denied"; it is ended all the same.
    return Ended(pidfd_.Get()) ? 0 : static_cast<int>(error);
  }
  return 0;
}

int ChildProcess::Reap() {
  if (!Valid()) return 0;
  // The ended process is released with its last handle.
  WaitForSingleObject(Win32::ToHandle(pidfd_.Get()), INFINITE);
  pid_ = 0;
  pidfd_.Reset();
  return 0;
}

ProcessWatch ProcessWatch::Open(ProcessId pid) {
  ProcessWatch watch;
  if (pid <= 0) {
    errno = ERROR_INVALID_PARAMETER;
    return watch;
  }
  HANDLE process = OpenProcess(kWatchRights, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) process = OpenProcess(kLeastWatchRights, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) {
    // The system's code, for the caller's report.
    errno = static_cast<int>(GetLastError());
    return watch;
  }
  watch.pidfd_.Reset(Win32::FromHandle(process));
  watch.pid_ = pid;
  return watch;
}

bool ProcessWatch::ExitCode(uint32_t& code) const {
  if (!Valid()) {
    errno = ERROR_INVALID_HANDLE;
    return false;
  }
  // Any process's exit code can be read through a handle to it, not only a child's.
  DWORD value = kStillActive;
  if (!GetExitCodeProcess(Win32::ToHandle(pidfd_.Get()), &value)) {
    errno = static_cast<int>(GetLastError());
    return false;
  }
  code = value;
  return true;
}

int ProcessWatch::RequestClose() const {
  if (!Valid()) return ERROR_INVALID_HANDLE;
  return PostCloseToWindowsOf(static_cast<DWORD>(pid_));
}

bool ProcessWatch::DescendsFrom(ProcessId ancestor) const {
  if (!Valid() || ancestor <= 0) return false;
  // A process keeps its parent's id after the parent ends, and the system hands that id out again:
  // each parent read must have been created no later than its child, or the id is a later
  // process's and the chain ends there.
  ProcessId pid = pid_;
  uint64_t created = CreationTime(Win32::ToHandle(pidfd_.Get()));
  for (int link = 0; pid != ancestor; ++link) {
    if (link == kMaxAncestry || pid <= 0 || created == 0) return false;
    pid = ParentProcessId(pid);
    if (pid <= 0) return false;
    const uint64_t parentCreated = CreationTimeOf(pid);
    if (parentCreated == 0 || parentCreated > created) return false;
    created = parentCreated;
  }
  // Our handle keeps the watched process's id from being reused while it is held; an ended
  // process descends from nobody.
  return !Ended(pidfd_.Get());
}

ProcessId ParentProcessId(ProcessId pid) {
  if (pid <= 0) return -1;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  ProcessId parent = -1;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == static_cast<DWORD>(pid)) {
      parent = static_cast<ProcessId>(entry.th32ParentProcessID);
      break;
    }
  }
  CloseHandle(snapshot);
  return parent;
}

int RequestClose(ProcessId pid) {
  if (pid == 0) return 0;
  if (pid < 0) return ERROR_INVALID_PARAMETER;
  return PostCloseToWindowsOf(static_cast<DWORD>(pid));
}

}  // namespace Platform
