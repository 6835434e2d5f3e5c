#include "platform/file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

UniqueFd OpenForReading(const std::string& path) { return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); }

UniqueFd OpenRegularFile(const std::string& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file) return {};
  struct stat st {};
  if (::fstat(file.Get(), &st) != 0) return {};
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return {};
  }
  return file;
}

bool ReadWholeFile(int fd, std::size_t maxBytes, std::string& bytes) {
  bytes.clear();
  // A file that is already too large is refused before reading; one that grows while it is read is
  // caught below.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && static_cast<std::size_t>(st.st_size) > maxBytes) {
    errno = EFBIG;
    return false;
  }
  char buffer[65536];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) return true;
    if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
      errno = EFBIG;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  bytes.clear();
  return false;
}

}  // namespace Platform
