#include "platform/module_list.h"

#include "platform/windows/win32.h"
// After windows.h, which it needs.
#include <psapi.h>

#include <unordered_set>

#include "platform/unique_fd.h"

namespace Platform {
namespace {

// A process loads a few hundred modules at most; the list is asked again when it grew meanwhile.
constexpr int kListAttempts = 4;

ModuleList Failure(DWORD error) {
  ModuleList list;
  list.systemError = error == 0 ? ERROR_GEN_FAILURE : static_cast<int>(error);
  return list;
}

}  // namespace

ModuleList ListProcessModules(ProcessId pid, NativeHandle pidFd) {
  // A handle the caller holds names exactly its process: a process id alone might have been
  // reused, a held handle keeps the id from being reused.
  UniqueFd opened;
  HANDLE process = Win32::ToHandle(pidFd);
  if (!IsHandle(pidFd)) {
    opened.Reset(Win32::FromHandle(
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, static_cast<DWORD>(pid))));
    if (!opened) return Failure(GetLastError());
    process = Win32::ToHandle(opened.Get());
  }
  std::vector<HMODULE> modules(256);
  for (int attempt = 0;; ++attempt) {
    DWORD needed = 0;
    const DWORD capacity = static_cast<DWORD>(modules.size() * sizeof(HMODULE));
    if (!K32EnumProcessModules(process, modules.data(), capacity, &needed)) return Failure(GetLastError());
    if (needed <= capacity) {
      modules.resize(needed / sizeof(HMODULE));
      break;
    }
    if (attempt + 1 == kListAttempts) return Failure(ERROR_MORE_DATA);
    modules.resize(needed / sizeof(HMODULE) + 16);
  }
  ModuleList list;
  std::unordered_set<std::string> seen;
  for (const HMODULE module : modules) {
    wchar_t path[32768];
    const DWORD length = K32GetModuleFileNameExW(process, module, path, sizeof path / sizeof path[0]);
    // A module unloaded since the list was taken has no name any more; it is simply not there.
    if (length == 0) continue;
    std::string narrow = Win32::Narrow(std::wstring_view(path, length));
    if (seen.insert(narrow).second) list.paths.push_back(std::move(narrow));
  }
  // A process that ended meanwhile may have given a partial list.
  if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return Failure(ERROR_INVALID_HANDLE);
  return list;
}

}  // namespace Platform
