#include "platform/dynamic_library.h"

#include <vector>

#include "platform/windows/win32.h"

namespace Platform {
namespace {

std::wstring ModuleFileName(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace

LibraryHandle LoadLibraryFile(const std::string& path) {
  // The library's own folder is searched for its dependencies, as it would be beside a program.
  return reinterpret_cast<LibraryHandle>(
      LoadLibraryExW(Win32::Widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

LibraryHandle LoadLibraryFromDescriptor(NativeHandle fd) {
  // The caller holds the file open with writes and deletion shared with nobody, so the file the
  // handle names cannot change before the loader maps it: load it by its final path.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(Win32::ToHandle(fd), path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return nullptr;
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length + 1);
  }
  return reinterpret_cast<LibraryHandle>(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

void* FindSymbol(LibraryHandle library, const char* name) {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void FreeLibrary(LibraryHandle library) {
  if (library != nullptr) ::FreeLibrary(static_cast<HMODULE>(library));
}

std::string ModulePathOf(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<const wchar_t*>(address), &module)) {
    return {};
  }
  return Win32::Narrow(ModuleFileName(module));
}

std::optional<std::string> FullPathName(const std::string& path) {
  const std::wstring wide = Win32::Widen(path);
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::nullopt;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return std::nullopt;
  full.resize(length);
  return Win32::Narrow(full);
}

std::optional<std::string> SearchLibraryPath(const std::string& fileName, const std::string& programFolder) {
  // The program's folder first, then the system's search path (the system folders, the working
  // folder and PATH), in the order SearchPathW takes them.
  const std::wstring wideName = Win32::Widen(fileName);
  for (const bool programFolderOnly : {true, false}) {
    const std::wstring folder = Win32::Widen(programFolder);
    const wchar_t* where = programFolderOnly ? folder.c_str() : nullptr;
    if (programFolderOnly && folder.empty()) continue;
    std::wstring found(MAX_PATH, L'\0');
    DWORD length = SearchPathW(where, wideName.c_str(), nullptr, static_cast<DWORD>(found.size()), found.data(), nullptr);
    if (length >= found.size()) {
      found.resize(length);
      length = SearchPathW(where, wideName.c_str(), nullptr, static_cast<DWORD>(found.size()), found.data(), nullptr);
    }
    if (length == 0 || length >= found.size()) continue;
    found.resize(length);
    const DWORD attributes = GetFileAttributesW(found.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return Win32::Narrow(found);
    }
  }
  return std::nullopt;
}

}  // namespace Platform
