#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace Platform {

LibraryHandle LoadLibraryFile(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

LibraryHandle LoadLibraryFromDescriptor(int fd) {
  // The dynamic loader hands back the library it loaded earlier under the same name, and a library
  // it could not unload (one with unique symbols stays for good) keeps its name. Descriptor numbers
  // come round again, so each load spells the path its own way ("/proc/self/fd/N",
  // "/proc/self/./fd/N", ...): the loader then goes by the file itself, and only the same file
  // gives the same library.
  constexpr uint32_t kSpellings = 1024;
  static std::atomic<uint32_t> loads{0};  // any thread may load
  const uint32_t extra = loads.fetch_add(1, std::memory_order_relaxed) % kSpellings;
  std::string path = "/proc/self/";
  for (uint32_t i = 0; i < extra; ++i) path += "./";
  path += "fd/" + std::to_string(fd);
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindSymbol(LibraryHandle library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return dlsym(library, name);
}

void FreeLibrary(LibraryHandle library) {
  if (library != nullptr) dlclose(library);
}

std::string ModulePathOf(const void* address) {
  Dl_info info{};
  std::string path;
  if (dladdr(address, &info) != 0 && info.dli_fname != nullptr) path = info.dli_fname;
  // The main program's entry carries no usable name (empty, or argv[0] as typed).
  if (path.empty() || path.front() != '/') {
    char buffer[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    path.assign(buffer, static_cast<size_t>(n));
  }
  char resolved[PATH_MAX] = {};
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  return path;
}

std::optional<std::string> FullPathName(const std::string& path) {
  if (path.empty()) return std::nullopt;
  char resolved[PATH_MAX] = {};
  if (realpath(path.c_str(), resolved) != nullptr) return std::string(resolved);
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return std::nullopt;
  return absolute.lexically_normal().string();
}

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string JoinFolder(std::string folder, const std::string& fileName) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + fileName;
}

}  // namespace

std::optional<std::string> SearchLibraryPath(const std::string& fileName, const std::string& programFolder) {
  std::vector<std::string> folders;
  if (!programFolder.empty()) folders.push_back(programFolder);
  if (const char* ldPath = getenv("LD_LIBRARY_PATH")) {
    std::string list = ldPath;
    size_t start = 0;
    while (start <= list.size()) {
      const size_t end = list.find(':', start);
      const std::string folder = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!folder.empty()) folders.push_back(folder);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  for (const char* folder : {"/usr/local/lib", "/usr/lib/x86_64-linux-gnu", "/usr/lib", "/lib"}) {
    folders.emplace_back(folder);
  }
  for (const std::string& folder : folders) {
    const std::string candidate = JoinFolder(folder, fileName);
    if (IsRegularFile(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace Platform
