#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/unique_fd.h"

namespace Platform {
namespace {

constexpr const char* kDefaultRoot = "/etc/velmor/registry";
constexpr const char* kMachineHive = "HKEY_LOCAL_MACHINE";
// Registry string values are small; a larger file is reported TooLong rather than read whole.
constexpr std::size_t kMaxValueBytes = 1 << 20;

// The one place where a system error becomes a registry status.
RegistryStatus StatusFromErrno(int error) {
  switch (error) {
    case ENOENT:   // normal use case: the value or a key on its path does not exist
    case ENOTDIR:  // a key on the path is a value file, so the key asked for does not exist
      return RegistryStatus::Absent;
    case ENAMETOOLONG:
      return RegistryStatus::InvalidName;
    default:
      return RegistryStatus::Unreadable;
  }
}

RegistryValue Failure(int error) {
  RegistryValue result;
  result.status = StatusFromErrno(error);
  if (result.status == RegistryStatus::Unreadable) result.systemError = error;
  return result;
}

RegistryValue WithStatus(RegistryStatus status) {
  RegistryValue result;
  result.status = status;
  return result;
}

// A name part must stay one folder or file inside the root.
bool IsSafeNamePart(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return false;
  return part.find('/') == std::string_view::npos && part.find('\0') == std::string_view::npos;
}

// "A\B\" -> {"A", "B"}; a doubled backslash inside the key names an empty key and is invalid.
bool SplitKey(std::string_view key, std::vector<std::string_view>& parts) {
  while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  while (!key.empty()) {
    const std::size_t end = key.find('\\');
    const std::string_view part = key.substr(0, end);
    if (!IsSafeNamePart(part)) return false;
    parts.push_back(part);
    if (end == std::string_view::npos) break;
    key.remove_prefix(end + 1);
  }
  return true;
}

}  // namespace

std::string RegistryRoot() {
  const char* root = std::getenv("VLM_REGISTRY_ROOT");
  return (root != nullptr && *root != '\0') ? std::string(root) : std::string(kDefaultRoot);
}

RegistryValue ReadMachineString(std::string_view key, std::string_view valueName, std::size_t capacity) {
  std::vector<std::string_view> parts;
  if (!SplitKey(key, parts) || !IsSafeNamePart(valueName)) return WithStatus(RegistryStatus::InvalidName);

  std::string path = RegistryRoot();
  if (path.empty() || path.back() != '/') path += '/';
  path += kMachineHive;
  for (const std::string_view part : parts) {
    path += '/';
    path += part;
  }
  path += '/';
  path += valueName;

  // O_NONBLOCK: a FIFO planted in the tree must not hang the reader; it is refused below.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return Failure(errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return Failure(errno);
  if (S_ISDIR(st.st_mode)) return WithStatus(RegistryStatus::Absent);  // a subkey, not a value
  if (!S_ISREG(st.st_mode)) return Failure(EINVAL);

  // Up to limit bytes can be a value (limit - 1 characters and a line feed); one byte more proves
  // it too long without reading the rest.
  const std::size_t limit = capacity < kMaxValueBytes ? capacity : kMaxValueBytes;
  std::string content(limit + 1, '\0');
  std::size_t filled = 0;
  while (filled < content.size()) {
    const ssize_t n = ::read(fd.Get(), content.data() + filled, content.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failure(errno);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled > limit) return WithStatus(RegistryStatus::TooLong);
  content.resize(filled);
  if (!content.empty() && content.back() == '\n') content.pop_back();
  if (content.size() + 1 > limit) return WithStatus(RegistryStatus::TooLong);
  if (content.find('\0') != std::string::npos) return WithStatus(RegistryStatus::NotAString);

  RegistryValue result;
  result.status = RegistryStatus::Ok;
  result.value = std::move(content);
  return result;
}

}  // namespace Platform
