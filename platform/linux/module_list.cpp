#include "platform/module_list.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_set>

#include "platform/unique_fd.h"

namespace Platform {
namespace {

constexpr std::string_view kDeletedMark = " (deleted)";

// The one place where a system error becomes the list's failure code: errno as it is (ENOENT for a
// process that is gone, EACCES for one we may not inspect), never 0, which would read as success.
int ListErrorFromErrno(int error) { return error == 0 ? EIO : error; }

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Takes the next blank-separated field of the line; false when none is left.
bool NextField(std::string_view& line, std::string_view& field) {
  std::size_t start = 0;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  std::size_t end = start;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
  if (end == start) return false;
  field = line.substr(start, end - start);
  line.remove_prefix(end);
  return true;
}

bool IsHexRun(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!IsHex(c)) return false;
  }
  return true;
}

// "hex<sep>hex", as in the address range and the device number.
bool IsHexPair(std::string_view text, char separator) {
  const std::size_t at = text.find(separator);
  return at != std::string_view::npos && IsHexRun(text.substr(0, at)) && IsHexRun(text.substr(at + 1));
}

bool IsPermissions(std::string_view text) {
  return text.size() == 4 && (text[0] == 'r' || text[0] == '-') && (text[1] == 'w' || text[1] == '-') &&
         (text[2] == 'x' || text[2] == '-') && (text[3] == 'p' || text[3] == 's');
}

bool IsDecimal(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Shared anonymous memory is backed by files of the kernel's own that no folder holds.
bool IsAnonymousSharedMemory(std::string_view path, bool deleted) {
  if (!deleted) return false;
  return path == "/dev/zero" || path.starts_with("/SYSV") || path.starts_with("/memfd:");
}

// The path of one maps line ("start-end perms offset dev inode   path"), or empty.
std::string_view ModulePathOfLine(std::string_view line) {
  std::string_view range, perms, offset, device, inode;
  if (!NextField(line, range) || !IsHexPair(range, '-')) return {};
  if (!NextField(line, perms) || !IsPermissions(perms)) return {};
  if (!NextField(line, offset) || !IsHexRun(offset)) return {};
  if (!NextField(line, device) || !IsHexPair(device, ':')) return {};
  if (!NextField(line, inode) || !IsDecimal(inode)) return {};
  // The kernel pads the inode column with blanks; everything after the padding is the path, which
  // may hold blanks of its own.
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (line.empty() || line.front() != '/') return {};  // anonymous, "[heap]", "[vdso]", "anon_inode:…"
  std::string_view path = line;
  const bool deleted = path.ends_with(kDeletedMark);
  if (deleted) path.remove_suffix(kDeletedMark.size());
  if (path.empty() || IsAnonymousSharedMemory(path, deleted)) return {};
  return path;
}

}  // namespace

std::vector<std::string> ParseModuleMaps(std::string_view mapsText) {
  std::vector<std::string> paths;
  std::unordered_set<std::string_view> seen;  // views into mapsText, which outlives the loop
  while (!mapsText.empty()) {
    const std::size_t end = mapsText.find('\n');
    const std::string_view line = mapsText.substr(0, end);
    mapsText.remove_prefix(end == std::string_view::npos ? mapsText.size() : end + 1);
    const std::string_view path = ModulePathOfLine(line);
    if (!path.empty() && seen.insert(path).second) paths.emplace_back(path);
  }
  return paths;
}

ModuleList ListProcessModules(int pid, int pidFd) {
  ModuleList result;
  if (pid <= 0) {
    result.systemError = ESRCH;
    return result;
  }
  const std::string mapsPath = "/proc/" + std::to_string(pid) + "/maps";
  UniqueFd fd(::open(mapsPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    result.systemError = ListErrorFromErrno(errno);
    return result;
  }
  // The kernel produces the text in pieces while it walks the mappings: read until the end.
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.systemError = ListErrorFromErrno(errno);
      return result;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (pidFd >= 0) {
    // A pidfd becomes readable when its process ends. Still unreadable now means the process lived
    // through the whole read, so the id could not have been reused meanwhile.
    pollfd watch{pidFd, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&watch, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
      result.systemError = ListErrorFromErrno(errno);
      return result;
    }
    if ((watch.revents & POLLNVAL) != 0) {
      result.systemError = EBADF;
      return result;
    }
    if (ready > 0) {
      result.systemError = ESRCH;
      return result;
    }
  }
  result.paths = ParseModuleMaps(text);
  return result;
}

}  // namespace Platform
