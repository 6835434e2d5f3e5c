#include "platform/sealed_memory_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Platform {
namespace {

// Newer kernels may make a memfd non-executable by default; asking for an executable one keeps a
// library copy loadable. Kernels that predate the flag refuse it (EINVAL) and are executable anyway.
#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

int CreateMemoryFile(const char* name) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
  if (fd >= 0 || errno != EINVAL) return fd;
  return ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
}

}  // namespace

UniqueFd SealedCopy(std::string_view bytes, const char* name) {
  UniqueFd file(CreateMemoryFile(name));
  if (!file) return {};
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(file.Get(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    written += static_cast<std::size_t>(n);
  }
  if (::fcntl(file.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) return {};
  return file;
}

}  // namespace Platform
